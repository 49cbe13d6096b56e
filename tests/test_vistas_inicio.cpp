/*
 * Drives the start page through its screens (first use, unlock and the error screen) with
 * simulated keys and clicks, and checks what it shows and what it writes to the data folder. The
 * VistasPrueba fixture builds an EstadoGeneral over a fresh working directory and shows a
 * PaginaInicial on it. Its helpers find widgets by object name, type into fields, answer the
 * weak-password sheet and pick a format from the "Cambiar" menu. Because the helpers go through
 * _pagina, each test calls abrir first, after writing any files the page should find at start.
 * Parameterized suites cover password checks, the show/hide eyes and Tab order, strength advice,
 * format choice and the answers to the weak-password question. Standalone tests cover path
 * abbreviation and the elided label.
 */
#include "apoyo.h"
#include "apoyo_ventanas.h"
#include "basededatos.h"
#include "estado.h"
#include "hojas/confirmacion.h"
#include "pantallas/vista_inicial.h"
#include "pantallas/vista_inicial_inicializar.h"
#include "pantallas/vista_inicial_primer_uso.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/etiqueta_elidida.h"
#include "ui/linea_error.h"
#include "ui/tema.h"
#include "ui/textos.h"

#include <QDir>
#include <QFile>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Compared verbatim with the error line, so any change to the page's wording must be made here
// too.
const QString vacias = QStringLiteral("Establezca una contraseña maestra para cifrar tu base de datos");
const QString distintas = QStringLiteral("Las contraseñas no coinciden");
const QString corta = QStringLiteral("Establezca una contraseña más segura, de al menos 8 caracteres");

// The page selector over a fresh working directory, shown in a window.
class VistasPrueba : public ::testing::Test {
protected:
    // Not run from SetUp, so each test chooses when the page starts, for example after writing a
    // broken configuration or creating a vault.
    void abrir() {
        tema::aplicar(*qApp);
        _estado = std::make_unique<EstadoGeneral>();
        // New vaults are reinforced: the cheapest derivation keeps the tests quick.
        _estado->ajustarParametrosReforzados({1, 8192});
        // The page is built on a reference to the state, so tests that rebuild them reset _pagina
        // before _estado.
        _pagina = std::make_unique<PaginaInicial>(*_estado);
        _pagina->resize(900, 700);
        _pagina->show();
        // Waits until the window is mapped, so that the later clicks and focus checks reach
        // visible widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_pagina.get()));
    }

    template <typename T> T* hijo(const char* nombre) const {
        // findChild searches all descendants of the page by object name and returns the first
        // match.
        auto* w = _pagina->findChild<T*>(QString::fromLatin1(nombre));
        // A missing widget is reported with its name as a non-fatal failure, and null is returned.
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }

    // Both the first-use and unlock screens name their error line "mensajeDeError", so this one
    // helper reads whichever screen is shown.
    QString lineaDeError() const { return hijo<LineaDeError>("mensajeDeError")->text(); }

    void escribir(const char* campo, const QString& texto) {
        // Types key by key into the inner editor, so each keystroke takes the same path as a
        // user's; establecerTexto sets the whole text at once instead.
        QTest::keyClicks(hijo<CampoDeTexto>(campo)->editor(), texto);
    }

    // The question about a weak password, once its sheet shows; null when none does.
    Confirmacion* preguntaPorClaveDebil() const { return contenidoVisible<Confirmacion>(*_pagina); }

    // Answers "Usarla" to the question about a weak password.
    void usarla() const {
        Confirmacion* pregunta = preguntaPorClaveDebil();
        ASSERT_NE(pregunta, nullptr);
        // On this sheet "aceptar" is "Usarla" and "cancelar" is "Elegir otra" (see ClaveDebil).
        QTest::mouseClick(pregunta->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::LeftButton);
    }

    // "Cambiar", then the format's option of the menu it shows.
    void elegirFormato(const char* opcion) {
        auto* cambiar = hijo<QToolButton>("cambiarFormato");
        ASSERT_NE(cambiar, nullptr);
        EXPECT_EQ(cambiar->text(), QStringLiteral("Cambiar"));
        QTest::mouseClick(cambiar, Qt::LeftButton);
        auto* menu = hijo<QMenu>("menuDeFormato");
        ASSERT_NE(menu, nullptr);
        // The menu's popup can appear after the click returns, so this polls until it is visible.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        // Options are found by object name, "compatible" or "reforzado", not by their visible
        // text.
        auto* accion = menu->findChild<QAction*>(QString::fromLatin1(opcion));
        ASSERT_NE(accion, nullptr);
        accion->trigger();
        // Triggering the action does not click inside the popup, so the menu is closed here and
        // later input reaches the page.
        menu->close();
    }

    // Declared first, so it is constructed before the state and page and destroyed after them.
    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    std::unique_ptr<PaginaInicial> _pagina;
};

// One password pair typed on first use, with the message expected after "Continuar".
struct CasoDeClaves {
    const char* nombre;
    QString clave;
    QString repeticion;
    QString mensaje; // "" when the database is created
};

// gtest prints a parameter through this when a case fails; only the case name is written.
void PrintTo(const CasoDeClaves& c, std::ostream* os) {
    *os << c.nombre;
}

class PrimerUso : public VistasPrueba, public ::testing::WithParamInterface<CasoDeClaves> {};

TEST_P(PrimerUso, ContinuarComprueba) {
    abrir();
    ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::primerUso);
    // Both texts are set whole and submitted at once, so only the submit check decides the
    // message.
    hijo<CampoDeTexto>("clave")->establecerTexto(GetParam().clave);
    hijo<CampoDeTexto>("repeticion")->establecerTexto(GetParam().repeticion);
    QTest::mouseClick(hijo<BotonRelleno>("continuar"), Qt::LeftButton);
    // Every accepted pair in the list is weak enough to raise the question, and usarla asserts
    // that the sheet shows.
    if (GetParam().mensaje.isEmpty()) {
        usarla();
        EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
        EXPECT_TRUE(_estado->abreLaBoveda(GetParam().clave));
        // A single extra character must fail, so the vault opens only with the exact password.
        EXPECT_FALSE(_estado->abreLaBoveda(GetParam().clave + QLatin1Char('x')));
    } else {
        EXPECT_EQ(lineaDeError(), GetParam().mensaje);
        EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::primerUso);
        // A rejected pair must leave no database file behind.
        EXPECT_FALSE(QFile::exists(_dir.datos(QStringLiteral("principal.nrvbd"))));
    }
}

// The length limit counts UTF-16 units. "🐧abcde" is 6 characters but 7 units because the penguin
// takes two, so it is too short. "🐧abcdef" is 8 units and passes. Blanks count and are not
// trimmed: seven spaces fail, while "  abcd  " has 8 units and passes. vacias appears only when
// both fields are empty; one empty field gives distintas. Comparison is case-sensitive
// ("mayusculas").
INSTANTIATE_TEST_SUITE_P(
    Casos, PrimerUso,
    ::testing::Values(CasoDeClaves{"ambasVacias", {}, {}, vacias},
                      CasoDeClaves{"primeraVacia", {}, QStringLiteral("abcdefgh"), distintas},
                      CasoDeClaves{"segundaVacia", QStringLiteral("abcdefgh"), {}, distintas},
                      CasoDeClaves{"mayusculas", QStringLiteral("abcdefgh"), QStringLiteral("abcdefgH"), distintas},
                      CasoDeClaves{"siete", QStringLiteral("abcdefg"), QStringLiteral("abcdefg"), corta},
                      CasoDeClaves{"ocho", QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), {}},
                      CasoDeClaves{"fueraDelPlanoBasicoSiete", QStringLiteral("🐧abcde"), QStringLiteral("🐧abcde"),
                                   corta},
                      CasoDeClaves{"fueraDelPlanoBasicoOcho", QStringLiteral("🐧abcdef"), QStringLiteral("🐧abcdef"), {}},
                      CasoDeClaves{"sieteBlancos", QStringLiteral("       "), QStringLiteral("       "), corta},
                      CasoDeClaves{"blancosCuentan", QStringLiteral("  abcd  "), QStringLiteral("  abcd  "), {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(VistasPrueba, ComprobacionEnVivoAlEscribir) {
    abrir();
    escribir("clave", QStringLiteral("secreta1"));
    // With only the first field filled, the live check reports nothing.
    EXPECT_EQ(lineaDeError(), QString());
    escribir("repeticion", QStringLiteral("sec"));
    // "sec" is an unfinished repetition of "secreta1", so it already counts as different.
    EXPECT_EQ(lineaDeError(), distintas);
    // keyClicks appends to the existing text, which gives "sec" + "reta1" = "secreta1", a match
    // that clears the line.
    escribir("repeticion", QStringLiteral("reta1"));
    EXPECT_EQ(lineaDeError(), QString());

    // After a submit's message, any edit runs the live check again.
    hijo<CampoDeTexto>("clave")->establecerTexto(QStringLiteral("corta"));
    hijo<CampoDeTexto>("repeticion")->establecerTexto(QStringLiteral("corta"));
    QTest::mouseClick(hijo<BotonRelleno>("continuar"), Qt::LeftButton);
    EXPECT_EQ(lineaDeError(), corta);
    escribir("clave", QStringLiteral("x"));
    // The first field now reads "cortax" against "corta", so the check reports a mismatch.
    EXPECT_EQ(lineaDeError(), distintas);
    QTest::keyClick(hijo<CampoDeTexto>("clave")->editor(), Qt::Key_Backspace);
    // Back to "corta" twice: the live check clears the line even though 5 characters are too
    // short, because only submit reports length.
    EXPECT_EQ(lineaDeError(), QString());
}

TEST_F(VistasPrueba, EnterSoloEnviaDesdeElSegundoCampo) {
    abrir();
    // The compatible format makes the file readable with cifrado::descifrar at the end.
    elegirFormato("compatible");
    escribir("clave", QStringLiteral("contrasena"));
    QTest::keyClick(hijo<CampoDeTexto>("clave")->editor(), Qt::Key_Return);
    // Enter in the first field neither submits nor shows an error.
    EXPECT_EQ(lineaDeError(), QString());
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::primerUso);
    escribir("repeticion", QStringLiteral("contrasena"));
    QTest::keyClick(hijo<CampoDeTexto>("repeticion")->editor(), Qt::Key_Return);
    // "contrasena" is weak, so submitting from the second field raises the question first.
    usarla();
    ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    // The configuration lists the new database by its full path, written as exact JSON.
    EXPECT_EQ(leerArchivo(_dir.datos(QStringLiteral("norvalia.nrvcf"))),
              QByteArray("{\"basesDeDatos\":[{\"ruta\":\"") + _dir.datos(QStringLiteral("principal.nrvbd")).toUtf8() +
                  "\"}]}");
    // A new vault holds an empty list of elements.
    EXPECT_EQ(
        cifrado::descifrar(QStringLiteral("contrasena"), leerArchivo(_dir.datos(QStringLiteral("principal.nrvbd")))),
        QStringLiteral("{\"elementos\":[]}"));
}

TEST_F(VistasPrueba, FocoYOrdenDeTabulacion) {
    abrir();
    _pagina->activateWindow();
    auto* clave = hijo<CampoDeTexto>("clave");
    // The first field takes focus by itself once the window is active.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clave->editor()->hasFocus(); }));
    auto* masked = qobject_cast<QLineEdit*>(clave->editor());
    ASSERT_NE(masked, nullptr);
    QTest::keyClicks(masked, QStringLiteral("abc"));
    // The masked editor shows one bullet for each typed character.
    EXPECT_EQ(masked->displayText(), QStringLiteral("•••"));
    masked->clear();
    // Tab goes from the password to the repetition, then to "Cambiar".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(hijo<CampoDeTexto>("repeticion")->editor()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), hijo<QToolButton>("cambiarFormato"));
    // Return on the "Cambiar" tool button opens the same menu as a click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* menu = hijo<QMenu>("menuDeFormato");
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    menu->close();
    // Focus is set again so the next Tab starts from "Cambiar", wherever the closed menu left it.
    hijo<QToolButton>("cambiarFormato")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), hijo<BotonRelleno>("continuar"));
    // Space on the focused button submits, and both fields are empty at this point.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(lineaDeError(), vacias);
}

TEST_F(VistasPrueba, FalloAlCrearMuestraElMensajeYConservaLosTextos) {
    abrir();
    // The configuration path becomes a folder that has an entry inside it, so creating the vault
    // fails when it writes the configuration.
    QFile::remove(_dir.datos(QStringLiteral("norvalia.nrvcf")));
    QDir().mkpath(_dir.datos(QStringLiteral("norvalia.nrvcf/ocupado")));
    CapturaDeRegistro captura;
    escribir("clave", QStringLiteral("contrasena"));
    escribir("repeticion", QStringLiteral("contrasena"));
    QTest::mouseClick(hijo<BotonRelleno>("continuar"), Qt::LeftButton);
    usarla();
    // The bracketed code in the message is the one that starts the last captured log line.
    EXPECT_EQ(lineaDeError(), QStringLiteral("[579203561] Ocurrió un error inesperado."));
    // The typed password is kept so the user can retry.
    EXPECT_EQ(hijo<CampoDeTexto>("clave")->texto(), QStringLiteral("contrasena"));
    EXPECT_TRUE(captura.lineas().last().startsWith(QStringLiteral("[579203561] ")));
}

class Desbloqueo : public VistasPrueba {
protected:
    // The vault is created with a separate state in its own scope, so that state is gone before
    // abrir builds the one the page uses, and the page opens on the unlock screen.
    void SetUp() override {
        {
            EstadoGeneral estado;
            estado.crearBaseDeDatosPrincipal(QStringLiteral("clave correcta"));
        }
        abrir();
    }

    // Sets the whole text, then presses Enter, which submits on the unlock screen.
    void intentar(const QString& clave) {
        auto* campo = hijo<CampoDeTexto>("clave");
        campo->establecerTexto(clave);
        QTest::keyClick(campo->editor(), Qt::Key_Return);
    }
};

TEST_F(Desbloqueo, ClaveIncorrectaYLuegoCorrectaConBlanco) {
    ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializar);
    intentar(QStringLiteral("clave incorrecta"));
    EXPECT_EQ(lineaDeError(), QStringLiteral("Contraseña no válida"));
    EXPECT_EQ(hijo<CampoDeTexto>("clave")->texto(), QStringLiteral("clave incorrecta"));
    // A failed attempt leaves claveMaestra empty.
    EXPECT_TRUE(claveMaestra().isEmpty());
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializar);
    // The failed text is selected: typing again replaces it.
    auto* linea = qobject_cast<QLineEdit*>(hijo<CampoDeTexto>("clave")->editor());
    EXPECT_EQ(linea->selectedText(), QStringLiteral("clave incorrecta"));
    QTest::keyClicks(linea, QStringLiteral("x"));
    EXPECT_EQ(hijo<CampoDeTexto>("clave")->texto(), QStringLiteral("x"));

    // claveMaestra then holds the text exactly as typed, trailing blank included.
    hijo<CampoDeTexto>("clave")->establecerTexto(QStringLiteral("clave correcta "));
    QTest::mouseClick(hijo<BotonRelleno>("descifrar"), Qt::LeftButton);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    EXPECT_EQ(claveMaestra(), QStringLiteral("clave correcta "));
}

TEST_F(Desbloqueo, CampoVacioSeIntenta) {
    // The earlier value must be cleared by the empty attempt, which is still made and fails.
    claveMaestra() = QStringLiteral("otra");
    intentar(QString());
    EXPECT_EQ(claveMaestra(), QString());
    EXPECT_EQ(lineaDeError(), QStringLiteral("Contraseña no válida"));
}

TEST_F(Desbloqueo, BaseDeDatosAusente) {
    QFile::remove(_dir.datos(QStringLiteral("principal.nrvbd")));
    CapturaDeRegistro captura;
    // Each attempt fails again and is logged again, so two attempts give two log lines.
    for (int intento = 0; intento < 2; ++intento) {
        intentar(QStringLiteral("clave correcta"));
        EXPECT_EQ(lineaDeError(), QStringLiteral("[84579436] No se pudo descifrar"));
    }
    ASSERT_EQ(captura.lineas().size(), 2);
    EXPECT_TRUE(captura.lineas()[0].startsWith(QStringLiteral("[84579436] ")));
}

// A reinforced vault's key is derived on a worker: meanwhile "Descifrar" says that it is working and
// takes no second press, and the result comes back to the screen as a compatible one does.
TEST_F(Desbloqueo, LaBovedaReforzadaSeDescifraEnSegundoPlano) {
    // The page goes before the state it refers to.
    _pagina.reset();
    _estado.reset();
    {
        EstadoGeneral estado;
        estado.ajustarParametrosReforzados({1, 8192});
        // Both calls return an empty optional on success; together they leave a vault in the
        // reinforced format.
        ASSERT_EQ(estado.abrirBaseDeDatos(QStringLiteral("clave correcta")), std::nullopt);
        ASSERT_EQ(estado.usarCifradoReforzado(), std::nullopt);
    }
    abrir();
    auto* boton = hijo<BotonRelleno>("descifrar");
    intentar(QStringLiteral("clave incorrecta"));
    // Right after Enter the worker is still running, so the button shows that it is working and is
    // disabled.
    EXPECT_EQ(boton->text(), QStringLiteral("Descifrando…"));
    EXPECT_FALSE(boton->isEnabled());
    EXPECT_TRUE(_estado->abriendo());
    // Enter again while it works starts nothing: the first attempt's result is the one shown.
    intentar(QStringLiteral("clave correcta"));
    // Allows up to 60 seconds for the derivation to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boton->isEnabled(); }, 60000));
    EXPECT_EQ(lineaDeError(), QStringLiteral("Contraseña no válida"));
    EXPECT_EQ(boton->text(), QStringLiteral("Descifrar"));
    EXPECT_FALSE(_estado->abriendo());
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializar);

    intentar(QStringLiteral("clave correcta"));
    // A new attempt clears the previous error at once, before its result arrives.
    EXPECT_TRUE(lineaDeError().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return _pagina->pantalla() == PaginaInicial::Pantalla::inicializado; }, 60000));
    // As after creating one, a reinforced vault keeps its key and not the password (see
    // FormatoDeLaBovedaNueva).
    EXPECT_TRUE(claveMaestra().isEmpty());
    EXPECT_EQ(_estado->formato(), FormatoDeArchivo::reforzado);
}

// ---- Show and hide on the password fields ----

struct CasoDePantalla {
    const char* nombre;
    // When false, SetUp creates a vault so the page opens on the unlock screen.
    bool primerUso;
    std::vector<const char*> campos;     // masked fields, in Tab order
    std::vector<const char*> tabulacion; // the fields' editors, then the button
};

void PrintTo(const CasoDePantalla& c, std::ostream* os) {
    *os << c.nombre;
}

class MostrarYOcultar : public VistasPrueba, public ::testing::WithParamInterface<CasoDePantalla> {
protected:
    void SetUp() override {
        if (!GetParam().primerUso) {
            EstadoGeneral estado;
            estado.crearBaseDeDatosPrincipal(QStringLiteral("clave correcta"));
        }
        abrir();
        _pagina->activateWindow();
        // Focus assertions need the window to be active, not only exposed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(_pagina.get()));
    }

    QToolButton* ojo(const char* campo) const {
        // Each field's eye is a tool button named "mostrarOcultar" inside that field.
        return hijo<CampoDeTexto>(campo)->findChild<QToolButton*>(QStringLiteral("mostrarOcultar"));
    }

    // The widgets that Tab visits from the focused one until it comes back round, at most 10.
    static std::vector<QWidget*> vueltaDeTab() {
        // Starts the list with the focused widget and presses Tab up to 10 times. It stops when
        // focus returns to the start, so first use with 5 stops gives 4 presses that add widgets
        // plus one that comes back. A longer cycle is cut off and fails the comparison.
        QWidget* primero = QApplication::focusWidget();
        std::vector<QWidget*> visitados{primero};
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == primero)
                break;
            visitados.push_back(QApplication::focusWidget());
        }
        return visitados;
    }

    std::vector<QWidget*> esperada() const {
        std::vector<QWidget*> orden;
        for (const char* nombre : GetParam().tabulacion) {
            QWidget* w = hijo<QWidget>(nombre);
            // Focus lands on a field's inner editor, so fields are listed by their editor. The
            // eyes are not listed, so they must not take Tab focus.
            auto* campo = qobject_cast<CampoDeTexto*>(w);
            orden.push_back(campo ? campo->editor() : w);
        }
        return orden;
    }
};

TEST_P(MostrarYOcultar, CadaCampoEmpiezaOcultoYSuOjoLoMuestraSinCambiarLaTabulacion) {
    const std::vector<QWidget*> orden = esperada();
    // The first stop, the password editor, must already hold focus when the screen opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return orden.front()->hasFocus(); }));
    EXPECT_EQ(vueltaDeTab(), orden) << "before any eye is pressed";

    for (const char* nombre : GetParam().campos) {
        CampoDeTexto* campo = hijo<CampoDeTexto>(nombre);
        EXPECT_FALSE(campo->textoVisible()) << nombre;
        ASSERT_NE(ojo(nombre), nullptr) << nombre;
        EXPECT_EQ(ojo(nombre)->toolTip(), QStringLiteral("Mostrar contraseña")) << nombre;
        campo->establecerTexto(QStringLiteral("contraseña"));
        // Clicking the eye shows the plain text and gives focus to that field's editor.
        QTest::mouseClick(ojo(nombre), Qt::LeftButton);
        EXPECT_TRUE(campo->textoVisible()) << nombre;
        EXPECT_EQ(qobject_cast<QLineEdit*>(campo->editor())->displayText(), QStringLiteral("contraseña")) << nombre;
        EXPECT_EQ(QApplication::focusWidget(), campo->editor()) << "pressing " << nombre << "'s eye focuses it";
    }
    // The loop leaves focus on the last field, so the cycle is restarted from the first stop.
    orden.front()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(vueltaDeTab(), orden) << "after";
}

INSTANTIATE_TEST_SUITE_P(
    Pantallas, MostrarYOcultar,
    // The scroll area that holds the column is a stop of its own, so the keyboard can scroll a low window.
    ::testing::Values(CasoDePantalla{"primerUso",
                                     true,
                                     {"clave", "repeticion"},
                                     {"clave", "repeticion", "cambiarFormato", "continuar", "desplazamiento"}},
                      CasoDePantalla{"desbloqueo", false, {"clave"}, {"clave", "descifrar", "desplazamiento"}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Desbloqueo, ConLaClaveALaVistaIntroDescifra) {
    auto* campo = hijo<CampoDeTexto>("clave");
    QTest::keyClicks(campo->editor(), QStringLiteral("clave correcta"));
    QTest::mouseClick(campo->findChild<QToolButton*>(QStringLiteral("mostrarOcultar")), Qt::LeftButton);
    ASSERT_TRUE(campo->textoVisible());
    // Enter still submits while the text is shown.
    QTest::keyClick(campo->editor(), Qt::Key_Return);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    EXPECT_EQ(claveMaestra(), QStringLiteral("clave correcta"));
}

TEST_F(VistasPrueba, ConfiguracionRotaMuestraElErrorCentrado) {
    // Written before abrir, so the page starts from an unreadable configuration.
    escribirArchivo(_dir.datos(QStringLiteral("norvalia.nrvcf")), "{roto");
    abrir();
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::error);
    auto* texto = hijo<QLabel>("mensajeDeError");
    EXPECT_EQ(texto->text(), QStringLiteral("[375230958] Error inesperado."));
    EXPECT_TRUE(texto->alignment() & Qt::AlignHCenter);
    // The label's centre, in page coordinates, must lie within 2 px of the page's centre: (450,
    // 350) for 900×700.
    const QPoint centro = texto->mapTo(_pagina.get(), texto->rect().center());
    EXPECT_NEAR(centro.x(), _pagina->width() / 2, 2);
    EXPECT_NEAR(centro.y(), _pagina->height() / 2, 2);
}

TEST_F(VistasPrueba, LaPantallaSoloCambiaSiCambiaLaEleccion) {
    abrir();
    QWidget* primera = _pagina->vista();
    // A notification that leaves the choice unchanged keeps the same view widget rather than
    // building a new one.
    _estado->notificar();
    EXPECT_EQ(_pagina->vista(), primera);
}

} // namespace

// ---- Where the vault is ----

// Both screens before the vault opens name the data folder in use under their title.
TEST_F(VistasPrueba, PrimerUsoYDesbloqueoNombranLaCarpetaDeDatos) {
    abrir();
    ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::primerUso);
    const QString esperado = QStringLiteral("Carpeta de datos: ") + _estado->carpetaDeDatos();
    // The data folder lies inside the fresh working directory.
    ASSERT_TRUE(_estado->carpetaDeDatos().startsWith(QDir::currentPath()));
    EXPECT_EQ(hijo<EtiquetaElidida>("carpetaDeDatos")->text(), esperado);

    // A vault is created, then state and page are rebuilt so the unlock screen shows, with the
    // same folder line.
    _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave correcta"));
    _pagina.reset();
    _estado.reset();
    abrir();
    ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializar);
    EXPECT_EQ(hijo<EtiquetaElidida>("carpetaDeDatos")->text(), esperado);
}

struct CasoDeRuta {
    // A full path, the home folder to abbreviate against, and the expected text.
    const char* ruta;
    const char* inicio;
    const char* mostrada;
};

class RutaAbreviada : public ::testing::TestWithParam<CasoDeRuta> {};

TEST_P(RutaAbreviada, LaCarpetaPersonalSeEscribeVirgulilla) {
    EXPECT_EQ(textos::rutaAbreviada(QString::fromUtf8(GetParam().ruta), QString::fromUtf8(GetParam().inicio)),
              QString::fromUtf8(GetParam().mostrada));
}

// Only a whole leading folder is replaced: "/home/anabel" is not under "/home/ana", and a path
// equal to home gives "~". A home of "/" or an empty home leaves the path unchanged.
INSTANTIATE_TEST_SUITE_P(Rutas, RutaAbreviada,
                         ::testing::Values(CasoDeRuta{"/home/ana/claves/datos", "/home/ana", "~/claves/datos"},
                                           CasoDeRuta{"/home/ana", "/home/ana", "~"},
                                           CasoDeRuta{"/home/anabel/datos", "/home/ana", "/home/anabel/datos"},
                                           CasoDeRuta{"/tmp/datos", "/home/ana", "/tmp/datos"},
                                           CasoDeRuta{"/datos", "/", "/datos"},
                                           CasoDeRuta{"/root/datos", "", "/root/datos"}));

TEST(EtiquetaElidida, CortaPorElMedioYMuestraElTextoEnteroEnElConsejo) {
    const QString ruta = QStringLiteral("/home/ana/una/carpeta/muy/larga/que/no/cabe/en/la/columna/datos");
    EtiquetaElidida etiqueta(ruta + QStringLiteral("\nsegunda"));
    // A line break in the text becomes U+FFFD in the full text.
    const QString entera = ruta + QChar(QChar::ReplacementCharacter) + QStringLiteral("segunda");
    EXPECT_EQ(etiqueta.textoCompleto(), entera);
    etiqueta.show();
    // At 120 px the text cannot fit, so the middle is replaced by "…" and both ends stay.
    etiqueta.resize(120, etiqueta.sizeHint().height());
    EXPECT_TRUE(etiqueta.text().startsWith(QStringLiteral("/home")));
    EXPECT_TRUE(etiqueta.text().endsWith(QStringLiteral("gunda")));
    EXPECT_TRUE(etiqueta.text().contains(QChar(0x2026)));
    // While elided, the tooltip holds the full text; once the text fits, the tooltip is empty.
    EXPECT_EQ(etiqueta.toolTip(), entera);
    etiqueta.resize(etiqueta.sizeHint());
    EXPECT_EQ(etiqueta.text(), entera);
    EXPECT_EQ(etiqueta.toolTip(), QString());
}

// The advice under the new master password: the estimate in words, and below 50 bits the hint in the
// secondary style; nothing for an empty field. Advice only: a weak password of 8 characters is taken.
struct CasoDeFuerza {
    const char* clave;
    const char* estimacion; // null: the line is hidden
    bool consejo;
};

void PrintTo(const CasoDeFuerza& c, std::ostream* os) {
    *os << c.clave;
}

class FuerzaDeLaClaveMaestra : public VistasPrueba, public ::testing::WithParamInterface<CasoDeFuerza> {};

TEST_P(FuerzaDeLaClaveMaestra, SeDiceBajoElCampo) {
    abrir();
    auto* fuerza = hijo<QWidget>("fuerza");
    ASSERT_NE(fuerza, nullptr);
    // Hidden while the field is empty.
    EXPECT_FALSE(fuerza->isVisible());
    escribir("clave", QString::fromUtf8(GetParam().clave));
    EXPECT_EQ(fuerza->isVisible(), GetParam().estimacion != nullptr);
    if (!GetParam().estimacion)
        return;
    EXPECT_EQ(fuerza->findChild<QLabel*>(QStringLiteral("estimacion"))->text(),
              QString::fromUtf8(GetParam().estimacion));
    auto* consejo = fuerza->findChild<QLabel*>(QStringLiteral("consejo"));
    EXPECT_EQ(consejo->isVisible(), GetParam().consejo);
    EXPECT_EQ(consejo->text(), QStringLiteral("Use varias palabras al azar o 20 caracteres aleatorios."));
    // The hint uses a different text colour from the estimate (the secondary style).
    EXPECT_NE(consejo->palette().color(QPalette::WindowText),
              fuerza->findChild<QLabel*>(QStringLiteral("estimacion"))->palette().color(QPalette::WindowText));
    // The advice sits below the password field.
    EXPECT_LE(hijo<CampoDeTexto>("clave")->geometry().bottom(), fuerza->geometry().top());

    escribir("repeticion", QString::fromUtf8(GetParam().clave));
    QTest::mouseClick(hijo<BotonRelleno>("continuar"), Qt::LeftButton);
    // A weak one is asked about once (see ClaveDebil), then taken.
    if (GetParam().consejo)
        usarla();
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
}

// The first two estimates are under 50 bits, so they show the hint and raise the question; the
// passphrase does neither.
INSTANTIATE_TEST_SUITE_P(Casos, FuerzaDeLaClaveMaestra,
                         ::testing::Values(CasoDeFuerza{"password", "Se adivina al instante.", true},
                                           CasoDeFuerza{"Tr0ub4dor&3", "Se adivina en horas.", true},
                                           CasoDeFuerza{"correct horse battery staple", "Se adivina en siglos.",
                                                        false}));

TEST_F(VistasPrueba, SinClaveNoHayConsejo) {
    abrir();
    escribir("clave", QStringLiteral("x"));
    EXPECT_TRUE(hijo<QWidget>("fuerza")->isVisible());
    QTest::keyClick(hijo<CampoDeTexto>("clave")->editor(), Qt::Key_Backspace);
    // Going back to empty hides the advice again.
    EXPECT_FALSE(hijo<QWidget>("fuerza")->isVisible());
}

namespace {

// The vault's format: reinforced unless "Cambiar" picked the compatible one, as its header says.
struct CasoDeFormato {
    const char* nombre;
    std::vector<const char*> elecciones; // the menu's options chosen, in order
    const char* linea;
    FormatoDeArchivo formato;
};

void PrintTo(const CasoDeFormato& c, std::ostream* os) {
    *os << c.nombre;
}

class FormatoDeLaBovedaNueva : public VistasPrueba, public ::testing::WithParamInterface<CasoDeFormato> {};

TEST_P(FormatoDeLaBovedaNueva, EsElElegido) {
    abrir();
    EXPECT_EQ(hijo<QLabel>("formato")->text(), QStringLiteral("Formato: reforzado (recomendado)"));
    for (const char* opcion : GetParam().elecciones)
        elegirFormato(opcion);
    EXPECT_EQ(hijo<QLabel>("formato")->text(), QString::fromUtf8(GetParam().linea));
    const auto* menu = hijo<QMenu>("menuDeFormato");
    // The menu has two options, and the checked one matches the chosen format.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Reforzado (recomendado)"));
    EXPECT_EQ(menu->actions()[1]->text(),
              QStringLiteral("Compatible con otras implementaciones del formato especificado"));
    EXPECT_TRUE(menu->actions()[GetParam().formato == FormatoDeArchivo::reforzado ? 0 : 1]->isChecked());

    // Strong: created at once, with no question.
    const QString fuerte = QStringLiteral("correct horse battery staple");
    escribir("clave", fuerte);
    escribir("repeticion", fuerte);
    QTest::mouseClick(hijo<BotonRelleno>("continuar"), Qt::LeftButton);
    ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    // A strong password creates the vault with no sheet at all.
    EXPECT_EQ(_pagina->findChild<Confirmacion*>(), nullptr);

    const BaseDeDatos::ArchivoLeido leido = BaseDeDatos(_dir.datos(QStringLiteral("principal.nrvbd"))).leerArchivo();
    // Only reinforced files carry derivation parameters.
    EXPECT_EQ(leido.derivacion.has_value(), GetParam().formato == FormatoDeArchivo::reforzado);
    EXPECT_EQ(_estado->formato(), GetParam().formato);
    EXPECT_TRUE(_estado->abreLaBoveda(fuerte));
    EXPECT_FALSE(_estado->abreLaBoveda(QStringLiteral("otra clave cualquiera")));
    const QByteArray contenido = leerArchivo(_dir.datos(QStringLiteral("principal.nrvbd")));
    if (GetParam().formato == FormatoDeArchivo::compatible) {
        // A compatible file opens with the password directly, and that password stays in
        // claveMaestra.
        EXPECT_EQ(cifrado::descifrar(fuerte, contenido), QStringLiteral("{\"elementos\":[]}"));
        EXPECT_EQ(claveMaestra(), fuerte);
    } else {
        EXPECT_TRUE(reforzado::esReforzado(contenido));
        // As after an unlock, a reinforced vault keeps its key, not the password.
        EXPECT_TRUE(claveMaestra().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FormatoDeLaBovedaNueva,
    ::testing::Values(CasoDeFormato{"porDefecto", {}, "Formato: reforzado (recomendado)", FormatoDeArchivo::reforzado},
                      CasoDeFormato{"compatible", {"compatible"}, "Formato: compatible", FormatoDeArchivo::compatible},
                      CasoDeFormato{"yDeVuelta",
                                    {"compatible", "reforzado"},
                                    "Formato: reforzado (recomendado)",
                                    FormatoDeArchivo::reforzado}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A weak password is asked about once; only "Usarla" creates the vault. "Elegir otra" is the default:
// it has the focus, and Enter and Escape pick it.
struct CasoDeRespuesta {
    const char* nombre;
    const char* boton; // clicked; null: "tecla" is pressed
    Qt::Key tecla;
    bool crea;
};

void PrintTo(const CasoDeRespuesta& c, std::ostream* os) {
    *os << c.nombre;
}

class ClaveDebil : public VistasPrueba, public ::testing::WithParamInterface<CasoDeRespuesta> {};

TEST_P(ClaveDebil, SoloUsarlaCrea) {
    abrir();
    // The sheet's focus is checked later, so the window must be active.
    ASSERT_TRUE(mostrarYActivar(*_pagina));
    escribir("clave", QStringLiteral("Tr0ub4dor&3"));
    escribir("repeticion", QStringLiteral("Tr0ub4dor&3"));
    QTest::mouseClick(hijo<BotonRelleno>("continuar"), Qt::LeftButton);
    Confirmacion* pregunta = preguntaPorClaveDebil();
    ASSERT_NE(pregunta, nullptr);
    EXPECT_EQ(pregunta->findChild<QLabel*>(QStringLiteral("texto"))->text(),
              QStringLiteral("Esta contraseña se adivina en horas. ¿Usarla de todos modos?"));
    auto* elegirOtra = pregunta->findChild<QPushButton*>(QStringLiteral("cancelar"));
    auto* usar = pregunta->findChild<QPushButton*>(QStringLiteral("aceptar"));
    ASSERT_TRUE(elegirOtra && usar);
    EXPECT_EQ(elegirOtra->text(), QStringLiteral("Elegir otra"));
    EXPECT_EQ(usar->text(), QStringLiteral("Usarla"));
    // "Elegir otra" holds focus, so Enter acts on it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return elegirOtra->hasFocus(); }));
    // Nothing is written while the question is open.
    EXPECT_FALSE(QFile::exists(_dir.datos(QStringLiteral("principal.nrvbd"))));

    if (GetParam().boton)
        QTest::mouseClick(pregunta->findChild<QPushButton*>(QString::fromLatin1(GetParam().boton)), Qt::LeftButton);
    else
        QTest::keyClick(QApplication::focusWidget(), GetParam().tecla);
    // Every answer closes the sheet.
    ASSERT_TRUE(sinHojas(*_pagina));
    if (GetParam().crea) {
        EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
        EXPECT_TRUE(_estado->abreLaBoveda(QStringLiteral("Tr0ub4dor&3")));
        return;
    }
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::primerUso);
    EXPECT_TRUE(_estado->primerUso());
    EXPECT_FALSE(QFile::exists(_dir.datos(QStringLiteral("principal.nrvbd"))));
    // Back in the password, selected, for another one.
    auto* editor = qobject_cast<QLineEdit*>(hijo<CampoDeTexto>("clave")->editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
    // The whole password is selected, so typing replaces it.
    EXPECT_EQ(editor->selectedText().size(), editor->text().size());
}

// The key is used only when no button is named.
INSTANTIATE_TEST_SUITE_P(Casos, ClaveDebil,
                         ::testing::Values(CasoDeRespuesta{"elegirOtra", "cancelar", Qt::Key_unknown, false},
                                           CasoDeRespuesta{"enter", nullptr, Qt::Key_Return, false},
                                           CasoDeRespuesta{"escape", nullptr, Qt::Key_Escape, false},
                                           CasoDeRespuesta{"usarla", "aceptar", Qt::Key_unknown, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
