// Helper of test_iconos_a_escala: a process that looks up the site icons of many entries, as the
// first build of the home screen's list does after an unlock, and draws each one until it is final.
//
// Usage: ayudante_iconos CARPETA CANTIDAD PUERTO
// Entry i has the URL http://127.0.A.B:PUERTO/ with A = 1 + i / 250 and B = 1 + i % 250, so every
// entry is a site of its own. Once every display is final it prints one line
// "finales=F imagenes=I descriptores=D" (displays final, displays showing an image, descriptors
// open now) and exits with status 0; after two minutes it gives up with status 2.
#include "entrada.h"
#include "servicios/icono_entrada.h"
#include "ui/decodificador_de_iconos.h"
#include "ui/dibujo_icono.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

bool pintar(const IconoEntrada& icono) {
    QImage lienzo(tamanoDeCeldaDeIcono, QImage::Format_ARGB32_Premultiplied);
    QPainter pintor(&lienzo);
    return dibujarIcono(pintor, QRect(QPoint(0, 0), tamanoDeCeldaDeIcono), icono);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication aplicacion(argc, argv);
    const QStringList argumentos = aplicacion.arguments();
    if (argumentos.size() != 4)
        return 1;
    const QString carpeta = argumentos[1];
    const int cantidad = argumentos[2].toInt();
    const QString puerto = argumentos[3];

    std::vector<std::unique_ptr<Entrada>> entradas;
    std::vector<std::shared_ptr<IconoEntrada>> iconos;
    std::vector<bool> finales(static_cast<std::size_t>(cantidad), false);
    int pendientes = cantidad;
    const auto intentar = [&](std::size_t i) {
        if (finales[i] || !pintar(*iconos[i]))
            return;
        finales[i] = true;
        if (--pendientes == 0)
            aplicacion.quit();
    };
    for (int i = 0; i < cantidad; ++i) {
        auto entrada = std::make_unique<Entrada>(carpeta);
        entrada->url = QStringLiteral("http://127.0.%1.%2:%3/").arg(1 + i / 250).arg(1 + i % 250).arg(puerto);
        iconos.push_back(entrada->icono());
        const std::size_t indice = iconos.size() - 1;
        QObject::connect(iconos.back().get(), &IconoEntrada::cambiado, &aplicacion, [&, indice] { intentar(indice); });
        entradas.push_back(std::move(entrada));
    }
    QObject::connect(&DecodificadorDeIconos::unico(), &DecodificadorDeIconos::decodificada, &aplicacion,
                     [&](const QString& ruta) {
                         for (std::size_t i = 0; i < iconos.size(); ++i)
                             if (!finales[i] && iconos[i]->rutaDeImagen() == ruta)
                                 intentar(i);
                     });
    QTimer::singleShot(120000, &aplicacion, [] { QCoreApplication::exit(2); });
    if (cantidad > 0 && aplicacion.exec() != 0)
        return 2;

    int imagenes = 0;
    for (const auto& icono : iconos)
        imagenes += icono->estado() == IconoEntrada::Estado::imagen ? 1 : 0;
    const auto descriptores =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    std::printf("finales=%d imagenes=%d descriptores=%d\n", cantidad - pendientes, imagenes,
                static_cast<int>(descriptores));
    return 0;
}
