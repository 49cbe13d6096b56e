// The browser's questions to the user and the answers kept: a question shows only when no other sheet is open
// and answers only to keys and clicks the user gave it; each connection asks one question at a time and takes
// its questions with it when it goes; answers are kept per connected browser, listed in "Navegadores
// conectados" and forgotten there one by one; and the record of the browsers is read once and written through.
// Entry URLs are loopback addresses only, and no list is shown, so nothing is looked up.
#include "apoyo.h"
#include "apoyo_navegador.h"

#include "base/fallo.h"
#include "entrada.h"
#include "estado.h"
#include "navegador/conectados.h"
#include "navegador/servidor.h"
#include "navegador/ventana/enlace_con_el_navegador.h"
#include "navegador/ventana/navegadores_conectados.h"
#include "navegador/ventana/preguntas.h"
#include "ui/hoja_inferior.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

namespace {

// The login address of the entry most tests add. The next line is the same address as host and
// port, the form under which answers are kept and looked up by permiso.
const QString banco = QStringLiteral("http://127.0.0.1:9/");
const QString sitioDelBanco = QStringLiteral("127.0.0.1:9");

// Takes the "id" of the first key object in the array. In these tests that id is the name the
// record gave the browser, such as "Navegador" or "Navegador 2", and it is the key that permiso,
// recordar and desconectar use.
QString idDe(const QJsonArray& claves) {
    return claves.at(0).toObject().value(QStringLiteral("id")).toString();
}

// Adds helpers to NavegadorPrueba for the tests of questions: opening a sheet of another kind,
// reading the open question's text, waiting for a question to leave, and making a second client
// stand for a browser already connected.
class PreguntasPrueba : public NavegadorPrueba {
protected:
    // Opens a sheet of another kind, as an entry form, with a text field; gives the field once it has the focus.
    QLineEdit* abrirOtraHoja() {
        // The field has no parent until HojaInferior::abrir places it, so the sheet holds it from
        // then on.
        auto* campo = new QLineEdit;
        campo->setObjectName(QStringLiteral("otraHoja"));
        HojaInferior::abrir(&_ventana, campo);
        // Waits up to QTest's default timeout. Callers ASSERT on a null result, so a sheet that
        // never takes the focus stops the test before anything is typed into the wrong widget.
        const bool enfocado = QTest::qWaitFor([campo] { return QApplication::focusWidget() == campo; });
        return enfocado ? campo : nullptr;
    }

    // The text of the open permission question, or "" when none is open.
    QString pregunta() {
        // Finds the first PermisoDeNavegador under the window and then its label named "pregunta".
        // A missing sheet or label gives an empty string, so wait predicates can test isEmpty or
        // contains without checking for null.
        const auto* hoja = _ventana.findChild<PermisoDeNavegador*>();
        const auto* texto = hoja ? hoja->findChild<QLabel*>(QStringLiteral("pregunta")) : nullptr;
        return texto ? texto->text() : QString();
    }

    // Waits until no question of type T is in the window.
    template <typename T> bool sinHoja() {
        // Returns false if a question of type T is still in the window when the wait times out.
        // Callers wrap it in EXPECT_TRUE.
        return QTest::qWaitFor([this] { return !_ventana.findChild<T*>(); });
    }

    // Connects "cliente", another extension client, and has it prove itself as the browser that "claves" names,
    // whose identification key is that of "deQuien"; its get-logins then carry "claves" too.
    void reconectar(ClienteDeExtension& cliente, const ClienteDeExtension& deQuien, const QJsonArray& claves) {
        // The new client opens its own connection to the same server socket the application's link
        // listens on.
        EXPECT_TRUE(cliente.conectar(_enlace->servidor().ruta()));
        // The new client changes keys before test-associate. It then proves itself by sending
        // deQuien's identification key under the id that claves names.
        EXPECT_TRUE(cliente.cambiarClaves());
        const std::optional<QJsonObject> prueba =
            cliente.pedir(QStringLiteral("test-associate"), {{QStringLiteral("id"), idDe(claves)},
                                                             {QStringLiteral("key"), deQuien.claveDeIdentificacion()}});
        // "success" is compared as the string "true". A missing reply maps to an empty string, so
        // it fails the expectation instead of dereferencing an empty optional.
        EXPECT_EQ(prueba ? prueba->value(QStringLiteral("success")).toString() : QString(), QStringLiteral("true"));
    }
};

// The question must not open over another sheet. Keys typed into that sheet, Enter included, must
// not answer the question.
TEST_F(PreguntasPrueba, UnaPreguntaEsperaAQueSeCierreOtraHoja_YLasTeclasDeEsaNoLaResponden) {
    const QJsonArray claves = conectar(_cliente);
    const auto entrada = agregar(QStringLiteral("Banco"), banco);
    // The other sheet is opened first, so the get-logins request below arrives while it is in
    // front.
    QLineEdit* formulario = abrirOtraHoja();
    ASSERT_NE(formulario, nullptr);

    // The request is only sent here and its reply is read later. Its reply comes only once the
    // question has been answered.
    const QJsonObject pedido = buscarEntradas(banco, claves);
    _cliente.enviar(pedido);
    // Requests are served in order: once this reply is here, the question was asked.
    const std::optional<QJsonObject> hash = _cliente.pedir(QStringLiteral("get-databasehash"));
    // The hash reply is the sign that the earlier request was handled, so the check on the next
    // line is about a question held back, not one that has not yet been asked.
    ASSERT_TRUE(hash && hash->contains(QStringLiteral("hash")));
    EXPECT_EQ(_ventana.findChild<PermisoDeNavegador*>(), nullptr);

    // What is typed, Enter included, goes to the sheet in front; Escape closes it, and only it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    // Enter goes to the form too. The next two checks show it neither closed the form nor reached
    // a question.
    pulsarEnter();
    EXPECT_EQ(formulario->text(), QStringLiteral("abc"));
    EXPECT_EQ(_ventana.findChild<PermisoDeNavegador*>(), nullptr);
    // Escape closes the form. Only after that can the question appear.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // Then the question comes, with the focus, and takes its answer from the user.
    PermisoDeNavegador* hoja = this->hoja<PermisoDeNavegador>();
    // The question appears once the form is gone. hoja<T> waits for it.
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(_ventana.findChild<QLineEdit*>(QStringLiteral("otraHoja")), nullptr);
    // The answer is a real click on "denegar".
    QTest::mouseClick(hoja->findChild<QPushButton*>(QStringLiteral("denegar")), Qt::LeftButton);
    // After the denial, the reply to the request held since before carries code 15.
    EXPECT_EQ(codigo(_cliente.leerRespuesta(pedido)), QStringLiteral("15"));
    // The denial is kept as false for this browser, entry and site, and not only sent in the
    // reply.
    EXPECT_EQ(conectados().permiso(idDe(claves), entrada->identificador, sitioDelBanco), false);
}

// The question is taken away while another sheet is in front, and it comes back with the same text
// once that sheet closes.
TEST_F(PreguntasPrueba, UnaHojaQueSeAbreSobreLaPreguntaLaAparta_YLaPreguntaVuelveDespues) {
    const QJsonArray claves = conectar(_cliente);
    const auto entrada = agregar(QStringLiteral("Banco"), banco);
    const QJsonObject pedido = buscarEntradas(banco, claves);
    _cliente.enviar(pedido);
    // The question is already showing before the other sheet opens.
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);

    QLineEdit* otra = abrirOtraHoja();
    ASSERT_NE(otra, nullptr);
    // Opening the other sheet removes the question from the window instead of stacking over it.
    EXPECT_TRUE(sinHoja<PermisoDeNavegador>());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
    pulsarEnter();
    // Typing and Enter stay in the sheet in front, so the hidden question gets no answer from
    // them.
    EXPECT_EQ(otra->text(), QStringLiteral("xyz"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // After Escape closes the other sheet, the question is back.
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);
    // The text names the entry by title and the site as host and port.
    EXPECT_EQ(pregunta(), QStringLiteral("¿Permitir que el navegador use «Banco» en 127.0.0.1:9?"));
    // Enter on the returned question allows the entry. The reply lists the entry, and the record
    // keeps true.
    pulsarEnter();
    EXPECT_EQ(titulos(_cliente.leerRespuesta(pedido)), QStringList{QStringLiteral("Banco")});
    EXPECT_EQ(conectados().permiso(idDe(claves), entrada->identificador, sitioDelBanco), true);
}

// A key or click that the user did not give the question in front of them, then a real answer: the reply and
// what is kept are those of the real answer.
struct CasoDeDescuido {
    // Used as the parameter's printed name and as the suffix of each generated test name.
    const char* nombre;
    bool conexion;        // the "Conectar un navegador" sheet, else "¿Permitir…?"
    bool ventanaInactiva; // a click on the sheet's accepting button while another window is active
                          // (else an Enter repeated by a key held down)
};

void PrintTo(const CasoDeDescuido& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

// Each case runs the whole PreguntasPrueba fixture with one CasoDeDescuido.
class DescuidoPrueba : public PreguntasPrueba, public ::testing::WithParamInterface<CasoDeDescuido> {};

TEST_P(DescuidoPrueba, NoResponde) {
    // The same flow covers both kinds of sheet. Only the setup, the accepting button and the
    // rejecting button differ between them.
    const CasoDeDescuido& caso = GetParam();
    QJsonArray claves;
    std::shared_ptr<Entrada> entrada;
    QJsonObject pedido;
    // An association needs only new keys on the client. A get-logins needs a connected browser and
    // an entry at the site.
    if (caso.conexion) {
        ASSERT_TRUE(_cliente.cambiarClaves());
        pedido = asociacion(_cliente);
    } else {
        claves = conectar(_cliente);
        entrada = agregar(QStringLiteral("Banco"), banco);
        pedido = buscarEntradas(banco, claves);
    }
    _cliente.enviar(pedido);
    // Both pointers are cast to ContenidoDeHoja so the two branches of the conditional share one
    // type. Later steps use only findChild and isAncestorOf.
    ContenidoDeHoja* hoja = caso.conexion ? static_cast<ContenidoDeHoja*>(this->hoja<ConexionDeNavegador>())
                                          : static_cast<ContenidoDeHoja*>(this->hoja<PermisoDeNavegador>());
    ASSERT_NE(hoja, nullptr);

    // Another top-level window is made active first, so the click lands on the accepting button
    // while the application's window is not the active one.
    if (caso.ventanaInactiva) {
        QWidget otra;
        otra.resize(200, 100);
        otra.show();
        QApplication::setActiveWindow(&otra);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&otra));
        const QString aceptar = caso.conexion ? QStringLiteral("conectar") : QStringLiteral("permitir");
        QTest::mouseClick(hoja->findChild<QPushButton*>(aceptar), Qt::LeftButton);
        // The application's window is made active again before the real answer, so that answer
        // comes from a window the user is in.
        otra.hide();
        QApplication::setActiveWindow(&_ventana);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_ventana));
    } else {
        // The fifth argument marks the event as auto-repeated, like an Enter from a held key. It
        // is sent straight to the focus widget so that flag reaches the sheet.
        QKeyEvent repetida(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &repetida);
    }

    // The real answer: "Cancelar" or "Denegar".
    const QString rechazar = caso.conexion ? QStringLiteral("cancelar") : QStringLiteral("denegar");
    // The real answer is given only once the focus is inside the sheet, the state in which a user
    // would answer it.
    ASSERT_TRUE(QTest::qWaitFor(
        [hoja] { return QApplication::focusWidget() && hoja->isAncestorOf(QApplication::focusWidget()); }));
    QTest::mouseClick(hoja->findChild<QPushButton*>(rechazar), Qt::LeftButton);
    // Only one reply is read for the request. The expectations below show it is the rejection's
    // reply and not the ignored acceptance's.
    const std::optional<QJsonObject> respuesta = _cliente.leerRespuesta(pedido);
    if (caso.conexion) {
        // A cancelled connection gives code 6 and leaves no browser in the record.
        EXPECT_EQ(codigo(respuesta), QStringLiteral("6"));
        EXPECT_TRUE(conectados().navegadores().empty());
    } else {
        // A denied permission gives code 15 and is kept as false.
        EXPECT_EQ(codigo(respuesta), QStringLiteral("15"));
        EXPECT_EQ(conectados().permiso(idDe(claves), entrada->identificador, sitioDelBanco), false);
    }
}

// The generator names each test after the case's nombre, for example
// Tabla/DescuidoPrueba.NoResponde/permisoDesdeOtraVentana.
INSTANTIATE_TEST_SUITE_P(Tabla, DescuidoPrueba,
                         ::testing::Values(CasoDeDescuido{"conexionConEnterRepetido", true, false},
                                           CasoDeDescuido{"conexionDesdeOtraVentana", true, true},
                                           CasoDeDescuido{"permisoConEnterRepetido", false, false},
                                           CasoDeDescuido{"permisoDesdeOtraVentana", false, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// However a question goes without an answer, nothing is kept, and the browser is asked again next time.
enum class Despedida { escape, clicArriba, bloqueo, conexionCerrada };

// One way in which a question leaves without the user answering it.
struct CasoDeDespedida {
    const char* nombre;
    Despedida despedida;
};

void PrintTo(const CasoDeDespedida& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class DespedidaPrueba : public PreguntasPrueba, public ::testing::WithParamInterface<CasoDeDespedida> {};

// After each way out, permiso is nullopt rather than false. A second connection of the same
// browser is asked again, and its answer is given with Enter.
TEST_P(DespedidaPrueba, UnaPreguntaSinRespuestaNoSeGuarda_YSeVuelveAHacer) {
    const QJsonArray claves = conectar(_cliente);
    // A copy: the lock wipes the entry's own texts.
    const QString identificador = agregar(QStringLiteral("Banco"), banco)->identificador;
    // The request is sent and its reply left unread until the chosen way out has happened.
    const QJsonObject pedido = buscarEntradas(banco, claves);
    _cliente.enviar(pedido);
    PermisoDeNavegador* hoja = this->hoja<PermisoDeNavegador>();
    ASSERT_NE(hoja, nullptr);
    switch (GetParam().despedida) {
    case Despedida::escape:
        // Escape on the question gives code 15, the same code as a click on "denegar", yet nothing
        // is kept.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(codigo(_cliente.leerRespuesta(pedido)), QStringLiteral("15"));
        break;
    case Despedida::clicArriba:
        // A click at (100, 5) on the widget that HojaInferior::de gives for the question, near its
        // top edge, is the clicArriba case. It too replies 15.
        QTest::mouseClick(HojaInferior::de(hoja), Qt::LeftButton, {}, QPoint(100, 5));
        EXPECT_EQ(codigo(_cliente.leerRespuesta(pedido)), QStringLiteral("15"));
        break;
    case Despedida::bloqueo:
        // Locking first sends the client a "database-locked" message with no request behind it.
        // Only then comes the reply to the pending request, with code 1, and the question is gone.
        _estado->bloquear();
        EXPECT_EQ(_cliente.recibir(), (QJsonObject{{QStringLiteral("action"), QStringLiteral("database-locked")}}));
        EXPECT_EQ(codigo(_cliente.leerRespuesta(pedido)), QStringLiteral("1"));
        EXPECT_EQ(_ventana.findChild<PermisoDeNavegador*>(), nullptr);
        // The vault is opened again and notificar is called, so the second request below finds it
        // unlocked.
        ASSERT_EQ(_estado->abrirBaseDeDatos(claveMaestra), std::nullopt);
        _estado->notificar();
        break;
    case Despedida::conexionCerrada:
        // Only the client's socket is aborted. No reply is read, and the question must still leave
        // and keep nothing.
        _cliente.socket().abort();
        break;
    }
    EXPECT_TRUE(sinHoja<PermisoDeNavegador>());
    // nullopt, not false: no answer at all is kept for this browser, entry and site.
    EXPECT_EQ(conectados().permiso(idDe(claves), identificador, sitioDelBanco), std::nullopt);

    // A fresh client proves itself as the same browser. Its get-logins must raise the question
    // again, since nothing was kept.
    ClienteDeExtension otro;
    reconectar(otro, _cliente, claves);
    const QJsonObject otraVez = buscarEntradas(otro, banco, claves);
    const std::optional<QJsonObject> respuesta =
        conHoja<PermisoDeNavegador>(otro, otraVez, [this](PermisoDeNavegador*) { pulsarEnter(); });
    EXPECT_EQ(titulos(respuesta), QStringList{QStringLiteral("Banco")});
}

INSTANTIATE_TEST_SUITE_P(Tabla, DespedidaPrueba,
                         ::testing::Values(CasoDeDespedida{"escape", Despedida::escape},
                                           CasoDeDespedida{"clicArriba", Despedida::clicArriba},
                                           CasoDeDespedida{"bloqueo", Despedida::bloqueo},
                                           CasoDeDespedida{"conexionCerrada", Despedida::conexionCerrada}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Thirty associations from one connection must open one sheet, and closing the connection must
// take that sheet away and record no browser.
TEST_F(PreguntasPrueba, TreintaAsociacionesDeUnaConexionAbrenUnaHoja_QueSeVaConLaConexion) {
    ASSERT_TRUE(_cliente.cambiarClaves());
    std::vector<QJsonObject> pedidos;
    // All thirty requests are sent before any reply is read, so they reach the server while the
    // first is still unanswered.
    for (int i = 0; i < 30; ++i) {
        pedidos.push_back(asociacion(_cliente));
        _cliente.enviar(pedidos.back());
    }
    // The first association opens the sheet. The rest are answered without waiting for the user.
    ASSERT_NE(hoja<ConexionDeNavegador>(), nullptr);
    // All but the first are refused at once.
    for (std::size_t i = 1; i < pedidos.size(); ++i)
        ASSERT_EQ(codigo(_cliente.leerRespuesta(pedidos[i])), QStringLiteral("6")) << i;
    // Exactly one sheet, however many requests arrived.
    EXPECT_EQ(_ventana.findChildren<ConexionDeNavegador*>().size(), 1);

    // Aborting the socket leaves the first association unanswered. The sheet goes with the
    // connection, and no browser is added.
    _cliente.socket().abort();
    EXPECT_TRUE(sinHoja<ConexionDeNavegador>());
    EXPECT_TRUE(conectados().navegadores().empty());
}

// While one connection has a question open, its further requests that need one are refused at
// once. Another connection's question is queued behind it.
TEST_F(PreguntasPrueba, OtraPreguntaDeLaMismaConexionSeRechaza_LaDeOtraEspera) {
    const QJsonArray claves = conectar(_cliente);
    agregar(QStringLiteral("Banco"), banco);
    agregar(QStringLiteral("Correo"), QStringLiteral("http://127.0.0.2:9/"));
    const QJsonObject primero = buscarEntradas(banco, claves);
    _cliente.enviar(primero);
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);

    // A second get-logins on the same connection, for another entry, gets code 6 at once instead
    // of a second question.
    EXPECT_EQ(codigo(_cliente.respuestaA(buscarEntradas(QStringLiteral("http://127.0.0.2:9/"), claves))),
              QStringLiteral("6"));
    // An association from the same connection is refused with code 6 in the same way.
    EXPECT_EQ(codigo(_cliente.respuestaA(asociacion(_cliente))), QStringLiteral("6"));

    // Another connection's question waits its turn.
    ClienteDeExtension otro;
    // The second connection proves itself as the same browser. Its question is queued, not
    // refused, because it comes from another connection.
    reconectar(otro, _cliente, claves);
    const QJsonObject segundo = buscarEntradas(otro, QStringLiteral("http://127.0.0.2:9/"), claves);
    otro.enviar(segundo);
    // Enter answers the question in front, which is the first one.
    pulsarEnter();
    EXPECT_EQ(titulos(_cliente.leerRespuesta(primero)), QStringList{QStringLiteral("Banco")});
    // The queued question appears only after the first is answered, so the test waits for its
    // text.
    ASSERT_TRUE(QTest::qWaitFor([this] { return pregunta().contains(QStringLiteral("«Correo»")); }));
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);
    pulsarEnter();
    EXPECT_EQ(titulos(otro.leerRespuesta(segundo)), QStringList{QStringLiteral("Correo")});
}

// A question queued by a connection that then closes is dropped from the queue. The next queued
// question, from an open connection, is the one shown.
TEST_F(PreguntasPrueba, LaPreguntaEnEsperaDeUnaConexionCerradaNoSeHace) {
    const QJsonArray claves = conectar(_cliente);
    agregar(QStringLiteral("Banco"), banco);
    agregar(QStringLiteral("Correo"), QStringLiteral("http://127.0.0.2:9/"));
    agregar(QStringLiteral("Tienda"), QStringLiteral("http://127.0.0.3:9/"));
    const QJsonObject primero = buscarEntradas(banco, claves);
    _cliente.enviar(primero);
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);

    {
        // The block ends cerrado's life once its question is queued. The later checks expect that
        // question never to be shown.
        ClienteDeExtension cerrado;
        reconectar(cerrado, _cliente, claves);
        cerrado.enviar(buscarEntradas(cerrado, QStringLiteral("http://127.0.0.2:9/"), claves));
        // Served in order: once this reply is here, its question waits.
        ASSERT_TRUE(cerrado.pedir(QStringLiteral("get-databasehash")));
    }
    ClienteDeExtension despues;
    reconectar(despues, _cliente, claves);
    const QJsonObject tercero = buscarEntradas(despues, QStringLiteral("http://127.0.0.3:9/"), claves);
    despues.enviar(tercero);
    // The hash reply confirms that the third request was handled and its question queued behind
    // the two before it.
    ASSERT_TRUE(despues.pedir(QStringLiteral("get-databasehash")));

    // Enter answers the Banco question. The next wait skips over the moment in which no question
    // is open.
    pulsarEnter();
    EXPECT_EQ(titulos(_cliente.leerRespuesta(primero)), QStringList{QStringLiteral("Banco")});
    // The question of the connection that closed is skipped.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !pregunta().isEmpty() && !pregunta().contains(QStringLiteral("«Banco»")); }));
    // The question shown after Banco is Tienda's. Correo's, from the closed connection, never
    // appears.
    EXPECT_EQ(pregunta(), QStringLiteral("¿Permitir que el navegador use «Tienda» en 127.0.0.3:9?"));
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);
    pulsarEnter();
    EXPECT_EQ(titulos(despues.leerRespuesta(tercero)), QStringList{QStringLiteral("Tienda")});
}

// Answers belong to the browser that gave them: another browser is asked on its own, a
// reconnection of the same browser keeps them, and disconnecting it removes them.
TEST_F(PreguntasPrueba, LasRespuestasSonDelNavegadorQueLasDio_SobrevivenASuReconexion_YSeVanAlDesconectarlo) {
    const QJsonArray claves = conectar(_cliente);
    ClienteDeExtension segundo;
    ASSERT_TRUE(segundo.conectar(_enlace->servidor().ruta()));
    const QJsonArray clavesDelSegundo = conectar(segundo);
    // The second browser gets "Navegador 2", the name this test expects when the first already
    // holds "Navegador".
    ASSERT_EQ(idDe(clavesDelSegundo), QStringLiteral("Navegador 2"));
    const auto entrada = agregar(QStringLiteral("Banco"), banco);
    // The first browser's get-totp request is built now and sent at the end, after its permission
    // has been given and kept.
    const QJsonObject totp =
        _cliente.pedido(QStringLiteral("get-totp"), {{QStringLiteral("action"), QStringLiteral("get-totp")},
                                                     {QStringLiteral("uuid"), entrada->identificador}});

    const auto permitir = [this](PermisoDeNavegador*) { pulsarEnter(); };
    // The first browser allows Banco. The reply lists it.
    EXPECT_EQ(titulos(conHoja<PermisoDeNavegador>(_cliente, buscarEntradas(banco, claves), permitir)),
              QStringList{QStringLiteral("Banco")});
    // The other browser is asked in its turn, and its code refused until it is allowed the entry.
    const QJsonObject totpDelSegundo =
        segundo.pedido(QStringLiteral("get-totp"), {{QStringLiteral("action"), QStringLiteral("get-totp")},
                                                    {QStringLiteral("uuid"), entrada->identificador}});
    // The second browser's code is refused with 6, because the first browser's permission does not
    // count for it.
    EXPECT_EQ(codigo(segundo.respuestaA(totpDelSegundo)), QStringLiteral("6"));
    // The second browser is asked in its turn and denies. Its reply is 15.
    const std::optional<QJsonObject> delSegundo = conHoja<PermisoDeNavegador>(
        segundo, buscarEntradas(segundo, banco, clavesDelSegundo), [](PermisoDeNavegador* hoja) {
            QTest::mouseClick(hoja->findChild<QPushButton*>(QStringLiteral("denegar")), Qt::LeftButton);
        });
    EXPECT_EQ(codigo(delSegundo), QStringLiteral("15"));
    EXPECT_TRUE(sinHoja<PermisoDeNavegador>());

    // The first, back with new keys, has its answer.
    ClienteDeExtension deVuelta;
    // A new connection proving itself as the first browser gets Banco without a question, since
    // the first browser's answer is kept.
    reconectar(deVuelta, _cliente, claves);
    EXPECT_EQ(titulos(deVuelta.respuestaA(buscarEntradas(deVuelta, banco, claves))),
              QStringList{QStringLiteral("Banco")});
    EXPECT_EQ(_ventana.findChild<PermisoDeNavegador*>(), nullptr);
    // The first browser's TOTP request succeeds now that it has been allowed the entry.
    EXPECT_EQ(_cliente.respuestaA(totp)->value(QStringLiteral("success")).toString(), QStringLiteral("true"));

    // Disconnected, its answers go: a browser connected later under its name is asked again.
    conectados().desconectar(idDe(claves));
    NavegadoresConectados leido(SistemaDeArchivos::real(), rutaDeConectados());
    ASSERT_EQ(leido.navegadores().size(), 1u);
    EXPECT_EQ(leido.navegadores()[0].nombre, idDe(clavesDelSegundo));
    ClienteDeExtension nuevo;
    ASSERT_TRUE(nuevo.conectar(_enlace->servidor().ruta()));
    const QJsonArray clavesDelNuevo = conectar(nuevo);
    // The next browser to connect receives the freed name "Navegador". It is asked again, so the
    // removed answers did not pass to it.
    ASSERT_EQ(idDe(clavesDelNuevo), idDe(claves));
    const QJsonObject pedido = buscarEntradas(nuevo, banco, clavesDelNuevo);
    nuevo.enviar(pedido);
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);
    pulsarEnter();
    EXPECT_EQ(titulos(nuevo.leerRespuesta(pedido)), QStringList{QStringLiteral("Banco")});
}

// Answers in a top-level "permisos" list, kept beside the browsers rather than under one, grant
// nothing. The file is rewritten with the answer under its browser.
TEST_F(PreguntasPrueba, LasRespuestasDeUnArchivoAntiguoNoDanNada) {
    const auto entrada = agregar(QStringLiteral("Banco"), banco);
    // As an earlier version wrote it: the answers in a list beside the browsers, for any of them.
    const QJsonObject antiguo{
        {QStringLiteral("identificador"), QStringLiteral("AAEC")},
        {QStringLiteral("navegadores"),
         QJsonArray{QJsonObject{{QStringLiteral("nombre"), QStringLiteral("Navegador")},
                                {QStringLiteral("clave"), _cliente.claveDeIdentificacion()},
                                {QStringLiteral("fecha"), QStringLiteral("2024-05-01T10:00:00Z")}}}},
        {QStringLiteral("permisos"), QJsonArray{QJsonObject{{QStringLiteral("entrada"), entrada->identificador},
                                                            {QStringLiteral("sitio"), sitioDelBanco},
                                                            {QStringLiteral("permitido"), true}}}}};
    // The file is written under the path that rutaDeConectados gives, before the client makes any
    // request.
    escribirArchivo(rutaDeConectados(), QJsonDocument(antiguo).toJson());
    const QJsonArray claves{QJsonObject{{QStringLiteral("id"), QStringLiteral("Navegador")},
                                        {QStringLiteral("key"), _cliente.claveDeIdentificacion()}}};

    // The browser and the vault's hash stand; the answer does not.
    ASSERT_TRUE(_cliente.cambiarClaves());
    const std::optional<QJsonObject> prueba =
        _cliente.pedir(QStringLiteral("test-associate"), {{QStringLiteral("id"), QStringLiteral("Navegador")},
                                                          {QStringLiteral("key"), _cliente.claveDeIdentificacion()}});
    ASSERT_TRUE(prueba);
    // The reported hash is the hex SHA-256 of the file's "identificador" bytes, so that value is
    // kept from the file.
    EXPECT_EQ(prueba->value(QStringLiteral("hash")).toString(),
              QString::fromLatin1(QCryptographicHash::hash("AAEC", QCryptographicHash::Sha256).toHex()));
    // Although the top-level list said permitido true, the question is still asked. Here it is
    // denied.
    const std::optional<QJsonObject> respuesta =
        conHoja<PermisoDeNavegador>(_cliente, buscarEntradas(banco, claves), [](PermisoDeNavegador* hoja) {
            QTest::mouseClick(hoja->findChild<QPushButton*>(QStringLiteral("denegar")), Qt::LeftButton);
        });
    EXPECT_EQ(codigo(respuesta), QStringLiteral("15"));

    // Written again, the file keeps the answer under the browser, and the old list is gone.
    const QJsonObject guardado = leerJson(rutaDeConectados());
    // The top-level list is gone once the file is written again.
    EXPECT_FALSE(guardado.contains(QStringLiteral("permisos")));
    const QJsonObject navegador = guardado.value(QStringLiteral("navegadores")).toArray().at(0).toObject();
    // The browser's "fecha" is kept as it was read, and the new answer is stored under the
    // browser.
    EXPECT_EQ(navegador.value(QStringLiteral("fecha")).toString(), QStringLiteral("2024-05-01T10:00:00Z"));
    EXPECT_EQ(navegador.value(QStringLiteral("permisos")).toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("entrada"), entrada->identificador},
                                      {QStringLiteral("sitio"), sitioDelBanco},
                                      {QStringLiteral("permitido"), false}}}));
}

// The connected-browsers sheet shows each browser's answers under the entries' current titles, and
// its "olvidar" button removes one answer from both memory and file.
TEST_F(PreguntasPrueba, LaHojaDeNavegadoresConectadosMuestraLasRespuestas_YOlvidarQuitaUna) {
    const QString primero = idDe(conectar(_cliente));
    NavegadoresConectados& registro = conectados();
    // conectar returns the name the browser is kept under. This test expects "Otro" back in the
    // rows.
    const QString segundo = registro.conectar(QStringLiteral("Otro"), QStringLiteral("AQID"));
    const auto bancoEntrada = agregar(QStringLiteral("Banco"), banco);
    const auto correo = agregar(QStringLiteral("Correo"), QStringLiteral("http://127.0.0.2:9/"));
    const auto borrada = agregar(QStringLiteral("Borrada"), QStringLiteral("http://127.0.0.3:9/"));
    registro.recordar(primero, bancoEntrada->identificador, sitioDelBanco, true);
    registro.recordar(primero, correo->identificador, QStringLiteral("127.0.0.2:9"), false);
    // This answer is recorded for an entry deleted below. It must not appear in the sheet.
    registro.recordar(primero, borrada->identificador, QStringLiteral("127.0.0.3:9"), true);
    registro.recordar(segundo, bancoEntrada->identificador, sitioDelBanco, false);
    // Shown under the title of now; an entry no longer in the vault is not shown.
    bancoEntrada->titulo = QStringLiteral("Banco «nuevo»");
    ASSERT_EQ(_estado->guardarEntrada(bancoEntrada), std::nullopt);
    const QString idBorrada = borrada->identificador;
    ASSERT_EQ(_estado->eliminarEntrada(idBorrada), std::nullopt);
    // The entry is deleted and then dropped with olvidarEliminada, so it is no longer in the vault
    // at all.
    _estado->olvidarEliminada();

    VistaNavegadoresConectados::abrir(*_estado, &_ventana, _enlace->registro());
    auto* vista = hoja<VistaNavegadoresConectados>();
    ASSERT_NE(vista, nullptr);
    // Reads each row named "navegador" as its name label followed by the text of each "respuesta"
    // label, in child order.
    const auto filas = [vista] {
        QList<QStringList> lista;
        for (const QWidget* fila : vista->findChildren<QWidget*>(QStringLiteral("navegador"))) {
            QStringList textos{fila->findChild<QLabel*>(QStringLiteral("nombre"))->text()};
            for (const QLabel* linea : fila->findChildren<QLabel*>(QStringLiteral("respuesta")))
                textos.append(linea->text());
            lista.append(textos);
        }
        return lista;
    };
    // Banco, then Correo, in the order they were recorded. The Borrada answer is missing, and the
    // second browser has its own row.
    EXPECT_EQ(filas(), (QList<QStringList>{
                           {QStringLiteral("Navegador"), QStringLiteral("Banco «nuevo» en 127.0.0.1:9: permitido"),
                            QStringLiteral("Correo en 127.0.0.2:9: denegado")},
                           {QStringLiteral("Otro"), QStringLiteral("Banco «nuevo» en 127.0.0.1:9: denegado")}}));

    QWidget* fila = vista->findChildren<QWidget*>(QStringLiteral("navegador")).at(0);
    const QList<QPushButton*> olvidar = fila->findChildren<QPushButton*>(QStringLiteral("olvidar"));
    // Two buttons, one per answer shown. The deleted entry's answer has none.
    ASSERT_EQ(olvidar.size(), 2);
    // The accessible name carries the entry's title and the site, so each button can be told apart
    // without its row.
    EXPECT_EQ(olvidar.at(1)->accessibleName(), QStringLiteral("Olvidar «Correo» en 127.0.0.2:9"));
    QTest::mouseClick(olvidar.at(1), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return filas() == QList<QStringList>{
                              {QStringLiteral("Navegador"), QStringLiteral("Banco «nuevo» en 127.0.0.1:9: permitido")},
                              {QStringLiteral("Otro"), QStringLiteral("Banco «nuevo» en 127.0.0.1:9: denegado")}};
    }));
    // Some widget still holds the focus after the clicked button's answer has left the sheet.
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(registro.permiso(primero, correo->identificador, QStringLiteral("127.0.0.2:9")), std::nullopt);
    EXPECT_EQ(registro.permiso(primero, bancoEntrada->identificador, sitioDelBanco), true);

    // The file says the same as the sheet.
    NavegadoresConectados leido(SistemaDeArchivos::real(), rutaDeConectados());
    // A record read fresh from the file agrees with the sheet: Correo forgotten, the rest as
    // recorded.
    EXPECT_EQ(leido.permiso(primero, correo->identificador, QStringLiteral("127.0.0.2:9")), std::nullopt);
    EXPECT_EQ(leido.permiso(primero, bancoEntrada->identificador, sitioDelBanco), true);
    EXPECT_EQ(leido.permiso(segundo, bancoEntrada->identificador, sitioDelBanco), false);
}

// The record itself, over a file system that can fail.
class RegistroPrueba : public ::testing::Test {
protected:
    // Creates the data directory first, so the record has somewhere to write its file.
    RegistroPrueba() { QDir().mkpath(_directorio.datos()); }

    QString ruta() const { return _directorio.datos(QStringLiteral("navegador.json")); }

    // What the record holds, as text to compare.
    static QStringList contenido(NavegadoresConectados& registro) {
        QStringList lineas;
        for (const NavegadoresConectados::Navegador& navegador : registro.navegadores()) {
            // One line per browser with its name, key and ISO date, followed by one indented line
            // per answer. Two records with equal lines hold the same data.
            lineas.append(navegador.nombre + QLatin1Char(' ') + navegador.clave + QLatin1Char(' ') +
                          navegador.fecha.toString(Qt::ISODate));
            for (const NavegadoresConectados::Respuesta& respuesta : navegador.respuestas)
                lineas.append(
                    QStringLiteral("  %1 %2 %3").arg(respuesta.entrada, respuesta.sitio).arg(respuesta.permitido));
        }
        return lineas;
    }

    DirectorioDeTrabajo _directorio;
    // Shared with each record under test, so the test can make its reads or renames fail mid-way
    // and then repair them.
    std::shared_ptr<SistemaDeArchivosConFallos> _sistema = std::make_shared<SistemaDeArchivosConFallos>();
};

// A record reads its file when built and answers from memory afterwards, even across 9000 lookups.
TEST_F(RegistroPrueba, SeLeeUnaVez_AunqueSePreguntePorNueveMilClaves) {
    {
        // A record on the real file system writes one browser and is destroyed at the end of the
        // block. The one built next must find it in the file.
        NavegadoresConectados previo(SistemaDeArchivos::real(), ruta());
        ASSERT_EQ(previo.conectar(QStringLiteral("Navegador"), QStringLiteral("AQIDBA==")),
                  QStringLiteral("Navegador"));
    }
    NavegadoresConectados registro(_sistema, ruta());
    ASSERT_EQ(registro.navegadores().size(), 1u);
    // From here on every read fails: the record must not need one.
    _sistema->fallar(SistemaDeArchivosConFallos::Llamada::leer, EIO);
    // Odd indices pair the stored name with a key that does not match. Even indices use names that
    // were never connected. None are recognised.
    int reconocidas = 0;
    for (int i = 0; i < 9000; ++i) {
        const QString clave = QString::fromLatin1(QByteArray::number(i).toBase64());
        if (registro.conectado(i % 2 ? QStringLiteral("Navegador") : QStringLiteral("x%1").arg(i), clave))
            ++reconocidas;
    }
    EXPECT_EQ(reconocidas, 0);
    // The stored name and key are still recognised with reads failing, so this check needs no read
    // of the file.
    EXPECT_TRUE(registro.conectado(QStringLiteral("Navegador"), QStringLiteral("AQIDBA==")));
}

struct CasoDeEscritura {
    const char* nombre;
    // A change that must write the record. Each case changes what contenido shows compared with
    // the state after setup.
    void (*cambio)(NavegadoresConectados&);
};

void PrintTo(const CasoDeEscritura& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class EscrituraPrueba : public RegistroPrueba, public ::testing::WithParamInterface<CasoDeEscritura> {};

// Each change either fails with Fallo and leaves memory and file as before, or succeeds and leaves
// the two agreeing.
TEST_P(EscrituraPrueba, UnaEscrituraFallidaDejaLaMemoriaComoEstaba_YUnaLograda) {
    NavegadoresConectados registro(_sistema, ruta());
    ASSERT_EQ(registro.conectar(QStringLiteral("Navegador"), QStringLiteral("AQID")), QStringLiteral("Navegador"));
    // Recording an answer here gives desconectar, recordar and olvidar something to change.
    registro.recordar(QStringLiteral("Navegador"), QStringLiteral("e1"), QStringLiteral("127.0.0.1:9"), true);
    const QStringList antes = contenido(registro);
    const QByteArray archivo = leerArchivo(ruta());

    // With renames failing, every change is expected to throw Fallo.
    _sistema->fallar(SistemaDeArchivosConFallos::Llamada::renombrar, EIO);
    EXPECT_THROW(GetParam().cambio(registro), Fallo);
    // A failed change leaves both the in-memory content and the file bytes exactly as they were.
    EXPECT_EQ(contenido(registro), antes);
    EXPECT_EQ(leerArchivo(ruta()), archivo);

    _sistema->reparar();
    GetParam().cambio(registro);
    // Once repaired, the same change succeeds. A record read fresh from the file matches the one
    // in memory.
    EXPECT_NE(contenido(registro), antes);
    NavegadoresConectados leido(SistemaDeArchivos::real(), ruta());
    EXPECT_EQ(contenido(leido), contenido(registro));
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, EscrituraPrueba,
    ::testing::Values(CasoDeEscritura{"conectar",
                                      [](NavegadoresConectados& r) {
                                          // The same name reconnects with a different key, so the
                                          // stored key, and with it contenido, changes.
                                          r.conectar(QStringLiteral("Navegador"), QStringLiteral("BAUG"));
                                      }},
                      CasoDeEscritura{"desconectar",
                                      [](NavegadoresConectados& r) { r.desconectar(QStringLiteral("Navegador")); }},
                      CasoDeEscritura{"recordar",
                                      [](NavegadoresConectados& r) {
                                          // The answer is flipped from true to false.
                                          r.recordar(QStringLiteral("Navegador"), QStringLiteral("e1"),
                                                     QStringLiteral("127.0.0.1:9"), false);
                                      }},
                      CasoDeEscritura{"olvidar",
                                      [](NavegadoresConectados& r) {
                                          // The answer recorded in setup is removed.
                                          r.olvidar(QStringLiteral("Navegador"), QStringLiteral("e1"),
                                                    QStringLiteral("127.0.0.1:9"));
                                      }}),
    [](const auto& info) { return std::string(info.param.nombre); });

// recordar for a name that is not connected keeps nothing, neither in memory nor in the file.
TEST_F(RegistroPrueba, SoloSeRecuerdaParaUnNavegadorConectado) {
    NavegadoresConectados registro(SistemaDeArchivos::real(), ruta());
    registro.conectar(QStringLiteral("Navegador"), QStringLiteral("AQID"));
    registro.recordar(QStringLiteral("Ausente"), QStringLiteral("e1"), QStringLiteral("127.0.0.1:9"), true);
    EXPECT_EQ(registro.permiso(QStringLiteral("Ausente"), QStringLiteral("e1"), QStringLiteral("127.0.0.1:9")),
              std::nullopt);
    EXPECT_FALSE(registro.permitidaEnAlgunSitio(QStringLiteral("Ausente"), QStringLiteral("e1")));
    // The file holds no trace of the entry that the dropped answer named.
    EXPECT_FALSE(leerArchivo(ruta()).contains("e1"));
}

} // namespace
