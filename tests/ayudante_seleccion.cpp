// Helper of test_ui_campos: on a real X11 display (QT_QPA_PLATFORM=xcb), selects the text of a shown
// masked field and of a plain field in the ways a user does, and reports after each whether the
// application then owns the primary selection.
//
// Usage: ayudante_seleccion
// Prints one line "CAMPO GESTO 0|1" per field ("enmascarado", "normal") and gesture ("ctrlA",
// "dobleClic", "arrastre"), then "copiado 0|1": whether Ctrl+C in the shown masked field put its text
// on the clipboard. Exits with status 0, or 1 when the display cannot be used.
#include "ui/campo_texto.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

const QString secreto = QStringLiteral("secreto compartido");

void reportar(const char* campo, const char* gesto, bool si) {
    std::printf("%s %s %d\n", campo, gesto, si ? 1 : 0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    QClipboard* portapapeles = QGuiApplication::clipboard();
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !portapapeles->supportsSelection())
        return 1;

    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    CampoDeTexto::Opciones secreta;
    secreta.etiqueta = QStringLiteral("Contraseña");
    secreta.enmascarado = true;
    CampoDeTexto::Opciones comun;
    comun.etiqueta = QStringLiteral("Título");
    auto* enmascarado = new CampoDeTexto(secreta, &ventana);
    auto* normal = new CampoDeTexto(comun, &ventana);
    capa->addWidget(enmascarado);
    capa->addWidget(normal);
    ventana.resize(400, 200);
    ventana.show();
    if (!QTest::qWaitForWindowExposed(&ventana))
        return 1;
    enmascarado->mostrarTexto(true);

    const std::pair<const char*, std::function<void(QLineEdit*)>> gestos[] = {
        {"ctrlA", [](QLineEdit* linea) { QTest::keyClick(linea, Qt::Key_A, Qt::ControlModifier); }},
        {"dobleClic",
         [](QLineEdit* linea) {
             const QPoint punto(10, linea->height() / 2);
             QTest::mouseClick(linea, Qt::LeftButton, {}, punto);
             QTest::mouseDClick(linea, Qt::LeftButton, {}, punto);
             QTest::mouseRelease(linea, Qt::LeftButton, {}, punto);
         }},
        {"arrastre",
         [](QLineEdit* linea) {
             const int y = linea->height() / 2;
             QTest::mousePress(linea, Qt::LeftButton, {}, QPoint(2, y));
             QTest::mouseMove(linea, QPoint(linea->width() - 2, y));
             QTest::mouseRelease(linea, Qt::LeftButton, {}, QPoint(linea->width() - 2, y));
         }},
    };
    for (const auto& [nombre, campo] : {std::pair{"enmascarado", enmascarado}, std::pair{"normal", normal}}) {
        auto* linea = qobject_cast<QLineEdit*>(campo->editor());
        campo->establecerTexto(secreto);
        for (const auto& [gesto, hacer] : gestos) {
            portapapeles->clear(QClipboard::Selection);
            linea->deselect();
            linea->setFocus();
            hacer(linea);
            // The X server answers in its own time, later on a loaded machine: a published selection is
            // waited for, and one never published is given the same time to show.
            reportar(nombre, gesto, QTest::qWaitFor([portapapeles] { return portapapeles->ownsSelection(); }, 3000));
        }
    }

    portapapeles->clear(QClipboard::Clipboard);
    auto* linea = qobject_cast<QLineEdit*>(enmascarado->editor());
    linea->setFocus();
    linea->selectAll();
    QTest::keyClick(linea, Qt::Key_C, Qt::ControlModifier);
    std::printf("copiado %d\n", portapapeles->text(QClipboard::Clipboard) == secreto ? 1 : 0);
    return 0;
}
