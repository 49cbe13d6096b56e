// What a screen reader finds in the hand-made widgets: names, roles, states and announcements, read through
// QAccessible as an assistive technology reads them.
#include "apoyo.h"
#include "entrada.h"
#include "estado.h"
#include "hojas/entrada_formulario.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "servicios/cifrado.h"
#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/boton_flotante.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/tema.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every lookup goes through this helper, so a missing interface is reported as a failure at the
// call. It still returns null so the caller's ASSERT_NE can stop the test before the pointer is
// used.
QAccessibleInterface* interfaz(QObject* objeto) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(objeto);
    EXPECT_NE(i, nullptr);
    return i;
}

// One row of the parameterised field test: nombre names the instance, while enmascarado and lineas
// feed the field's options.
struct CasoDeCampo {
    const char* nombre;
    bool enmascarado;
    int lineas;
};

class CampoAccesible : public ::testing::TestWithParam<CasoDeCampo> {};

// The editor is what takes the focus, so it carries the field's name, role and state; a masked field never gives
// its text away.
TEST_P(CampoAccesible, ElEditorLlevaLaEtiquetaElPapelYElEstado) {
    const CasoDeCampo caso = GetParam();
    CampoDeTexto::Opciones opciones;
    opciones.etiqueta = QStringLiteral("Contraseña de descifrado");
    opciones.enmascarado = caso.enmascarado;
    opciones.lineasMaximas = caso.lineas;
    CampoDeTexto campo(opciones);
    // The text holds a non-ASCII character and the word the Value check looks for. The message set
    // next must come back as the editor's Description.
    campo.establecerTexto(QStringLiteral("secreto ñ"));
    campo.establecerMensaje(QStringLiteral("Las contraseñas no coinciden"));

    QAccessibleInterface* editor = interfaz(campo.editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->role(), QAccessible::EditableText);
    EXPECT_EQ(editor->text(QAccessible::Name), opciones.etiqueta);
    EXPECT_EQ(editor->text(QAccessible::Description), QStringLiteral("Las contraseñas no coinciden"));
    // A masked field must both raise passwordEdit and keep "secreto" out of Value, while the
    // single-line and multi-line plain fields expose it.
    EXPECT_EQ(editor->state().passwordEdit, caso.enmascarado);
    EXPECT_EQ(editor->text(QAccessible::Value).contains(QStringLiteral("secreto")), !caso.enmascarado);
}

// The last argument names each instance after nombre, so the three runs are reported as Linea,
// Enmascarado and Area.
INSTANTIATE_TEST_SUITE_P(Campos, CampoAccesible,
                         ::testing::Values(CasoDeCampo{"Linea", false, 1}, CasoDeCampo{"Enmascarado", true, 1},
                                           CasoDeCampo{"Area", false, 5}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST(BotonesAccesibles, SonBotonesConSuTextoOSuConsejoYSePulsanDesdeLaInterfaz) {
    QWidget ventana;
    ventana.resize(400, 300);
    auto* relleno = new BotonRelleno(QStringLiteral("Continuar"), BotonRelleno::Variante::relleno, &ventana);
    auto* flotante = new BotonFlotante(iconos::Icono::mas, QStringLiteral("Agregar nueva entrada"), &ventana);
    // The spy is attached before the press so the click is caught whenever it is delivered.
    QSignalSpy pulsado(flotante, &QAbstractButton::clicked);

    QAccessibleInterface* a = interfaz(relleno);
    QAccessibleInterface* b = interfaz(flotante);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Continuar"));
    EXPECT_EQ(b->role(), QAccessible::Button);
    EXPECT_EQ(b->text(QAccessible::Name), QStringLiteral("Agregar nueva entrada"));
    ASSERT_NE(b->actionInterface(), nullptr);
    // The press goes through the accessibility action, not a mouse event. qWaitFor spins the event
    // loop in case the click arrives later, and exactly one click is expected.
    b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pulsado.count() == 1; }));
}

class VentanaAccesible : public ::testing::Test {
protected:
    // The theme is applied once for the whole suite, before any window is built.
    static void SetUpTestSuite() { tema::aplicar(*qApp); }

    // The window is shown and exposed before each test because the sheets and the message bar in
    // these tests open over it.
    void SetUp() override {
        _ventana.resize(900, 800);
        _ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_ventana));
    }

    // _directorio is declared before _ventana, so it is built before the window and destroyed
    // after it.
    DirectorioDeTrabajo _directorio;
    QWidget _ventana;
};

TEST_F(VentanaAccesible, LaHojaEsUnDialogoConElEncabezadoDelFormulario) {
    EstadoGeneral estado;
    estado.crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    auto* formulario = new EntradaFormulario(estado, nullptr);
    HojaInferior* hoja = HojaInferior::abrir(&_ventana, formulario);

    QAccessibleInterface* dialogo = interfaz(hoja);
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->role(), QAccessible::Dialog);
    EXPECT_EQ(dialogo->text(QAccessible::Name), QStringLiteral("Agregando nueva entrada"));
    // The form's controls are reached through the dialog.
    QAccessibleInterface* foco = interfaz(QApplication::focusWidget());
    ASSERT_NE(foco, nullptr);
    bool dentro = false;
    // Walks up the accessible parents from the focused widget until it meets the sheet or the
    // chain ends at null.
    for (QAccessibleInterface* i = foco; i && !dentro; i = i->parent())
        dentro = i->object() == hoja;
    EXPECT_TRUE(dentro);
}

TEST_F(VentanaAccesible, LaHojaTomaElTituloDeSuContenidoAntesQueSuEtiqueta) {
    auto* contenido = new QWidget;
    contenido->setWindowTitle(QStringLiteral("Editando entrada"));
    // A label with different text, which the sheet's name must not be taken from.
    new QLabel(QStringLiteral("Otra cosa"), contenido);
    HojaInferior* hoja = HojaInferior::abrir(&_ventana, contenido);
    ASSERT_NE(interfaz(hoja), nullptr);
    EXPECT_EQ(interfaz(hoja)->text(QAccessible::Name), QStringLiteral("Editando entrada"));
}

TEST_F(VentanaAccesible, LaBarraDeMensajesEsUnaAlertaConSuTexto) {
    BarraDeMensajes* barra = BarraDeMensajes::mostrar(&_ventana, QStringLiteral("¡Copiado al portapapeles!"),
                                                      BarraDeMensajes::Tipo::informacion);

    QAccessibleInterface* alerta = interfaz(barra);
    ASSERT_NE(alerta, nullptr);
    EXPECT_EQ(alerta->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alerta->text(QAccessible::Name), QStringLiteral("¡Copiado al portapapeles!"));
    QAccessibleInterface* cerrar = interfaz(barra->findChild<QWidget*>(QStringLiteral("cerrarMensaje")));
    ASSERT_NE(cerrar, nullptr);
    EXPECT_EQ(cerrar->role(), QAccessible::Button);
    EXPECT_EQ(cerrar->text(QAccessible::Name), QStringLiteral("Cerrar"));
}

// A row is named by its title; a group, which only its icon tells apart, says so in its description.
TEST_F(VentanaAccesible, LasFilasSeNombranPorSuTituloYUnGrupoLoDice) {
    // This first state only creates the main database so its file can be overwritten with a
    // ciphertext holding one entry and one group. A second state then loads that file.
    EstadoGeneral inicial;
    inicial.crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    // The array's order gives the rows: the entry "Correo" at row 0 and the group "Trabajo" at row
    // 1.
    const QString json = QStringLiteral(
        R"({"elementos":[{"tipo":"entrada","entrada":{"identificador":"e1","grupo":"","titulo":"Correo","nombreDeUsuario":"","clave":"","correoElectronico":"","url":"","notas":""},"grupoDeEntradas":null},)"
        R"({"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1","titulo":"Trabajo"}}]})");
    escribirArchivo(inicial.rutaDeBaseDeDatosPrincipal(), cifrado::cifrar(claveMaestra(), json));
    EstadoGeneral estado;
    estado.baseDeDatosActual().inicializar(estado.rutaDeDirectorioDeIconos());
    // Checks that both elements written above were loaded before the view is built on them.
    ASSERT_EQ(estado.baseDeDatosActual().elementos().size(), 2U);

    ModeloDeElementos modelo(estado.baseDeDatosActual());
    auto* lista = new QListView(&_ventana);
    lista->setModel(&modelo);
    lista->resize(_ventana.size());
    lista->show();

    QAccessibleInterface* vista = interfaz(lista);
    ASSERT_NE(vista, nullptr);
    ASSERT_NE(vista->tableInterface(), nullptr);
    // The list view is reached through its table interface with a single column, so each row is
    // cellAt(row, 0).
    QAccessibleInterface* entrada = vista->tableInterface()->cellAt(0, 0);
    QAccessibleInterface* grupo = vista->tableInterface()->cellAt(1, 0);
    ASSERT_NE(entrada, nullptr);
    ASSERT_NE(grupo, nullptr);
    EXPECT_EQ(entrada->role(), QAccessible::ListItem);
    EXPECT_EQ(entrada->text(QAccessible::Name), QStringLiteral("Correo"));
    EXPECT_EQ(entrada->text(QAccessible::Description), QString());
    EXPECT_EQ(grupo->text(QAccessible::Name), QStringLiteral("Trabajo"));
    EXPECT_EQ(grupo->text(QAccessible::Description), QStringLiteral("grupo"));
    // The view is a child of the fixture's window, which outlives this test body, so it is deleted
    // here while the local model still exists.
    delete lista;
}

} // namespace
