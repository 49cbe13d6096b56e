// A vault in the reinforced format through the shared state: conversion both ways, unlock on a worker,
// the key held instead of the password, password change, and files made by another implementation.
#include "apoyo.h"

#include "base/fallo.h"
#include "estado.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr reforzado::Parametros rapidos{1, 8192};
const QString clave = QStringLiteral("clave de la bóveda");
const QString cifradoSinCambiar =
    QStringLiteral("[5820461937] No se pudo cambiar el cifrado; la base de datos sigue como estaba.");

class BovedaReforzada : public ::testing::Test {
protected:
    void TearDown() override { borrarClaveMaestra(); }

    QString principal() const { return _dir.datos(QStringLiteral("principal.nrvbd")); }

    // A compatible vault under "clave" holding the entries "titulos", made and closed.
    void crear(const QStringList& titulos) {
        EstadoGeneral estado;
        estado.crearBaseDeDatosPrincipal(clave);
        for (const QString& titulo : titulos)
            ASSERT_EQ(estado.guardarEntrada(entradaNueva(estado, titulo)), std::nullopt);
        borrarClaveMaestra();
    }

    // Opens the vault as the unlock screen does and waits for the end; returns its result.
    static std::optional<QString> abrirEnSegundoPlano(EstadoGeneral& estado, const QString& texto) {
        QSignalSpy terminada(&estado, &EstadoGeneral::aperturaTerminada);
        estado.abrirBaseDeDatosEnSegundoPlano(texto);
        EXPECT_TRUE(terminada.count() == 1 || terminada.wait(60000));
        return terminada.isEmpty() ? QStringLiteral("sin terminar")
                                   : terminada.first().first().value<std::optional<QString>>();
    }

    DirectorioDeTrabajo _dir;
};

// Converted, the file is reinforced, the password is no longer held, and every save is reinforced
// with a fresh nonce; back again, it is the compatible file under the password, and only that password
// converts it back.
TEST_F(BovedaReforzada, SeConvierteYVuelveConUnGuardadoCadaVez) {
    crear({QStringLiteral("uno"), QStringLiteral("dos")});
    {
        EstadoGeneral estado;
        estado.ajustarParametrosReforzados(rapidos);
        ASSERT_EQ(estado.abrirBaseDeDatos(clave), std::nullopt);
        EXPECT_EQ(estado.formato(), FormatoDeArchivo::compatible);
        ASSERT_EQ(estado.usarCifradoReforzado(), std::nullopt);
        EXPECT_EQ(estado.formato(), FormatoDeArchivo::reforzado);
        EXPECT_TRUE(claveMaestra().isEmpty());
        const QByteArray convertido = leerArchivo(principal());
        ASSERT_TRUE(reforzado::esReforzado(convertido));
        EXPECT_EQ(reforzado::leerCabecera(convertido).parametros.memoriaKiB, rapidos.memoriaKiB);

        ASSERT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("tres"))), std::nullopt);
        const QByteArray guardado = leerArchivo(principal());
        EXPECT_EQ(guardado.left(35), convertido.left(35));
        EXPECT_NE(guardado.mid(35, 24), convertido.mid(35, 24));
    }
    {
        EstadoGeneral estado;
        EXPECT_EQ(estado.abrirBaseDeDatos(QStringLiteral("otra")), EstadoGeneral::claveNoValida);
        ASSERT_EQ(estado.abrirBaseDeDatos(QStringLiteral("  ") + clave + QStringLiteral("\t")), std::nullopt);
        EXPECT_TRUE(claveMaestra().isEmpty());
        EXPECT_EQ(titulos(estado.baseDeDatosActual()),
                  (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
        EXPECT_EQ(estado.volverAlFormatoCompatible(QStringLiteral("otra")), EstadoGeneral::claveNoValida);
        EXPECT_TRUE(reforzado::esReforzado(leerArchivo(principal())));
        ASSERT_EQ(estado.volverAlFormatoCompatible(clave), std::nullopt);
        EXPECT_EQ(estado.formato(), FormatoDeArchivo::compatible);
        EXPECT_EQ(claveMaestra(), clave);
        EXPECT_TRUE(cifrado::descifrar(clave, leerArchivo(principal())).contains(QStringLiteral("tres")));
    }
}

// A save that fails leaves the file and the format in use as they were, in either direction.
TEST_F(BovedaReforzada, UnaConversionFallidaNoCambiaNada) {
    crear({QStringLiteral("uno")});
    auto disco = std::make_shared<SistemaDeArchivosConFallos>();
    EstadoGeneral estado(disco);
    estado.ajustarParametrosReforzados(rapidos);
    ASSERT_EQ(estado.abrirBaseDeDatos(clave), std::nullopt);
    const QByteArray compatible = leerArchivo(principal());

    disco->fallar(SistemaDeArchivosConFallos::Llamada::renombrar, EIO);
    EXPECT_EQ(estado.usarCifradoReforzado(), cifradoSinCambiar);
    EXPECT_EQ(leerArchivo(principal()), compatible);
    EXPECT_EQ(estado.formato(), FormatoDeArchivo::compatible);
    EXPECT_EQ(claveMaestra(), clave);

    disco->reparar();
    ASSERT_EQ(estado.usarCifradoReforzado(), std::nullopt);
    const QByteArray reforzadoEnDisco = leerArchivo(principal());
    disco->fallar(SistemaDeArchivosConFallos::Llamada::renombrar, EIO);
    EXPECT_EQ(estado.volverAlFormatoCompatible(clave), cifradoSinCambiar);
    EXPECT_EQ(leerArchivo(principal()), reforzadoEnDisco);
    EXPECT_EQ(estado.formato(), FormatoDeArchivo::reforzado);
    EXPECT_TRUE(claveMaestra().isEmpty());
    disco->reparar();
    ASSERT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("dos"))), std::nullopt);
    EXPECT_TRUE(reforzado::esReforzado(leerArchivo(principal())));
}

// A new password derives a key with a new salt; the old one stops opening the vault, in memory and on
// disk; a failed save keeps the old key.
TEST_F(BovedaReforzada, CambiarLaClaveDerivaConSalNueva) {
    crear({QStringLiteral("uno")});
    auto disco = std::make_shared<SistemaDeArchivosConFallos>();
    EstadoGeneral estado(disco);
    estado.ajustarParametrosReforzados(rapidos);
    ASSERT_EQ(estado.abrirBaseDeDatos(clave), std::nullopt);
    ASSERT_EQ(estado.usarCifradoReforzado(), std::nullopt);
    const QByteArray antes = leerArchivo(principal());
    EXPECT_TRUE(estado.abreLaBoveda(QStringLiteral(" ") + clave));
    EXPECT_FALSE(estado.abreLaBoveda(QStringLiteral("otra")));

    disco->fallar(SistemaDeArchivosConFallos::Llamada::renombrar, EIO);
    EXPECT_NE(estado.cambiarClaveMaestra(clave, QStringLiteral("la nueva clave")), std::nullopt);
    EXPECT_EQ(leerArchivo(principal()), antes);
    EXPECT_TRUE(estado.abreLaBoveda(clave));
    disco->reparar();

    EXPECT_EQ(estado.cambiarClaveMaestra(QStringLiteral("otra"), QStringLiteral("la nueva clave")),
              EstadoGeneral::claveNoValida);
    ASSERT_EQ(estado.cambiarClaveMaestra(clave, QStringLiteral("la nueva clave")), std::nullopt);
    EXPECT_TRUE(claveMaestra().isEmpty());
    EXPECT_FALSE(estado.abreLaBoveda(clave));
    EXPECT_TRUE(estado.abreLaBoveda(QStringLiteral("la nueva clave")));
    const QByteArray despues = leerArchivo(principal());
    EXPECT_NE(reforzado::leerCabecera(despues).sal, reforzado::leerCabecera(antes).sal);

    estado.bloquear();
    EXPECT_EQ(estado.baseDeDatosActual().claveReforzada(), nullptr);
    EXPECT_EQ(estado.abrirBaseDeDatos(clave), EstadoGeneral::claveNoValida);
    EXPECT_EQ(estado.abrirBaseDeDatos(QStringLiteral("la nueva clave")), std::nullopt);
}

// The background open tells everyone itself: a loaded vault is notified right after its end, a failed
// attempt is not; for a compatible vault and a reinforced one alike.
TEST_F(BovedaReforzada, LaAperturaEnSegundoPlanoNotificaSoloAlCargar) {
    crear({QStringLiteral("uno")});
    for (const bool reforzada : {false, true}) {
        SCOPED_TRACE(reforzada);
        if (reforzada) {
            EstadoGeneral estado;
            ASSERT_EQ(estado.abrirBaseDeDatos(clave), std::nullopt);
            estado.ajustarParametrosReforzados(rapidos);
            ASSERT_EQ(estado.usarCifradoReforzado(), std::nullopt);
        }
        EstadoGeneral estado;
        QStringList sucesos;
        QObject::connect(&estado, &EstadoGeneral::aperturaTerminada, [&](const std::optional<QString>& mensaje) {
            sucesos << (mensaje ? *mensaje : QStringLiteral("abierta"));
        });
        QObject::connect(&estado, &EstadoGeneral::notificacion, [&] { sucesos << QStringLiteral("notificación"); });
        EXPECT_EQ(abrirEnSegundoPlano(estado, QStringLiteral("otra")), EstadoGeneral::claveNoValida);
        EXPECT_EQ(abrirEnSegundoPlano(estado, clave), std::nullopt);
        EXPECT_EQ(sucesos, (QStringList{EstadoGeneral::claveNoValida, QStringLiteral("abierta"),
                                        QStringLiteral("notificación")}));
    }
}

// The unlock screen's way: the call returns while the worker derives, a second call meanwhile does
// nothing, and the end comes back through this thread's event loop. A compatible vault, and a header that is refused
// before any derivation, end before the call returns.
TEST_F(BovedaReforzada, SeDesbloqueaEnSegundoPlano) {
    crear({QStringLiteral("uno")});
    {
        EstadoGeneral estado;
        QSignalSpy terminada(&estado, &EstadoGeneral::aperturaTerminada);
        estado.abrirBaseDeDatosEnSegundoPlano(clave);
        ASSERT_EQ(terminada.count(), 1);
        EXPECT_EQ(terminada.first().first().value<std::optional<QString>>(), std::nullopt);
        EXPECT_FALSE(estado.abriendo());
        EXPECT_EQ(claveMaestra(), clave);
        estado.ajustarParametrosReforzados(rapidos);
        ASSERT_EQ(estado.usarCifradoReforzado(), std::nullopt);
    }
    const QByteArray bueno = leerArchivo(principal());
    EstadoGeneral estado;
    QSignalSpy terminada(&estado, &EstadoGeneral::aperturaTerminada);
    estado.abrirBaseDeDatosEnSegundoPlano(QStringLiteral("otra"));
    EXPECT_TRUE(estado.abriendo());
    EXPECT_EQ(terminada.count(), 0);
    estado.abrirBaseDeDatosEnSegundoPlano(clave);
    ASSERT_TRUE(terminada.wait(60000));
    EXPECT_FALSE(estado.abriendo());
    EXPECT_EQ(terminada.first().first().value<std::optional<QString>>(), EstadoGeneral::claveNoValida);
    EXPECT_FALSE(estado.baseDeDatosActual().cargada());
    EXPECT_TRUE(claveMaestra().isEmpty());

    QByteArray cambiado = bueno;
    cambiado[cambiado.size() / 2] = static_cast<char>(cambiado[cambiado.size() / 2] ^ 0x20);
    escribirArchivo(principal(), cambiado);
    EXPECT_EQ(abrirEnSegundoPlano(estado, clave), EstadoGeneral::claveNoValida);

    QByteArray enorme = bueno;
    for (int i = 13; i < 17; ++i)
        enorme[i] = '\xff';
    escribirArchivo(principal(), enorme);
    terminada.clear();
    estado.abrirBaseDeDatosEnSegundoPlano(clave);
    ASSERT_EQ(terminada.count(), 1);
    EXPECT_EQ(terminada.first().first().value<std::optional<QString>>(),
              QStringLiteral("[7310582946] La base de datos usa un cifrado que esta versión de Norvalia no admite."));
    EXPECT_EQ(estado.abrirBaseDeDatos(clave), terminada.first().first().value<std::optional<QString>>());

    escribirArchivo(principal(), bueno);
    terminada.clear();
    EXPECT_EQ(abrirEnSegundoPlano(estado, clave), std::nullopt);
    // Whatever the worker's end leaves queued is handled without a second end.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminada.count(), 1);
    EXPECT_TRUE(estado.baseDeDatosActual().cargada());
    EXPECT_EQ(estado.formato(), FormatoDeArchivo::reforzado);
    EXPECT_TRUE(claveMaestra().isEmpty());
    EXPECT_EQ(titulos(estado.baseDeDatosActual()), QStringList{QStringLiteral("uno")});
}

// A vault written by the independent implementation opens and saves; what was saved opens there again.
TEST_F(BovedaReforzada, AbreYGuardaElArchivoDePyNaCl) {
    crear({});
    const QString muestras = QStringLiteral(NORVALIA_DATOS_PRUEBA);
    const QString texto = QString::fromUtf8(leerArchivo(muestras + QStringLiteral("/reforzado_pynacl.clave")));
    escribirArchivo(principal(), leerArchivo(muestras + QStringLiteral("/reforzado_pynacl.nrvbd")));
    EstadoGeneral estado;
    ASSERT_EQ(estado.abrirBaseDeDatos(texto), std::nullopt);
    EXPECT_EQ(titulos(estado.baseDeDatosActual()), QStringList{QStringLiteral("Creada en Python")});
    ASSERT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("Añadida aquí"))), std::nullopt);
    const QByteArray guardado = leerArchivo(principal());
    EXPECT_EQ(reforzado::leerCabecera(guardado).parametros.pasadas, 2u);

    const QString python = QStringLiteral(NORVALIA_PYTHON3);
    if (python.isEmpty() ||
        QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import nacl.bindings")}) != 0)
        GTEST_SKIP() << "python3-nacl is not installed";
    QProcess proceso;
    proceso.start(python,
                  {muestras + QStringLiteral("/reforzado.py"), QStringLiteral("descifrar"), texto, principal()});
    ASSERT_TRUE(proceso.waitForFinished(60000));
    EXPECT_EQ(proceso.exitCode(), 0);
    const QString claro = QString::fromUtf8(proceso.readAllStandardOutput());
    EXPECT_TRUE(claro.contains(QStringLiteral("Creada en Python")));
    EXPECT_TRUE(claro.contains(QStringLiteral("Añadida aquí")));
}

// A new vault created reinforced: the file is reinforced from its first write, under the fresh salt's key,
// loaded with the key alone; a later start opens it with the password and nothing else.
TEST_F(BovedaReforzada, SeCreaReforzadaDesdeElPrimerGuardado) {
    {
        EstadoGeneral estado;
        estado.ajustarParametrosReforzados(rapidos);
        QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);
        estado.crearBaseDeDatosPrincipal(clave, FormatoDeArchivo::reforzado);
        EXPECT_EQ(notificaciones.count(), 1);
        EXPECT_FALSE(estado.primerUso());
        EXPECT_TRUE(estado.baseDeDatosActual().cargada());
        EXPECT_EQ(estado.formato(), FormatoDeArchivo::reforzado);
        EXPECT_TRUE(claveMaestra().isEmpty());
        const QByteArray creado = leerArchivo(principal());
        ASSERT_TRUE(reforzado::esReforzado(creado));
        EXPECT_EQ(reforzado::leerCabecera(creado).parametros.memoriaKiB, rapidos.memoriaKiB);
        EXPECT_TRUE(estado.abreLaBoveda(clave));
        ASSERT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("uno"))), std::nullopt);
    }
    EstadoGeneral estado;
    EXPECT_EQ(estado.abrirBaseDeDatos(QStringLiteral("otra")), EstadoGeneral::claveNoValida);
    ASSERT_EQ(estado.abrirBaseDeDatos(clave), std::nullopt);
    EXPECT_EQ(estado.formato(), FormatoDeArchivo::reforzado);
    EXPECT_EQ(titulos(estado.baseDeDatosActual()), QStringList{QStringLiteral("uno")});
}

// A creation that fails at any step throws, notifies nothing and leaves first use; the vault's file is
// then absent, or (when only the configuration could not be written) a whole reinforced file under the
// password; no temporary file stays and no compatible file is ever written. A retry then succeeds.
struct CasoDeCreacionFallida {
    const char* nombre;
    SistemaDeArchivosConFallos::Llamada llamada;
    int vez;
    bool quedaElArchivo;
};

void PrintTo(const CasoDeCreacionFallida& c, std::ostream* os) {
    *os << c.nombre;
}

class CreacionReforzadaFallida : public BovedaReforzada, public ::testing::WithParamInterface<CasoDeCreacionFallida> {};

TEST_P(CreacionReforzadaFallida, NoDejaUnaBovedaAMedias) {
    auto disco = std::make_shared<SistemaDeArchivosConFallos>();
    EstadoGeneral estado(disco);
    estado.ajustarParametrosReforzados(rapidos);
    QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);
    // "vez" counts the calls of the creation alone.
    disco->fallar(GetParam().llamada, EIO, disco->llamadas(GetParam().llamada) + GetParam().vez);
    EXPECT_THROW(estado.crearBaseDeDatosPrincipal(clave, FormatoDeArchivo::reforzado), Fallo);
    disco->reparar();
    EXPECT_EQ(notificaciones.count(), 0);
    EXPECT_TRUE(estado.primerUso());
    EXPECT_FALSE(estado.baseDeDatosActual().cargada());
    EXPECT_TRUE(estado.configuracion().basesDeDatos().empty());
    EXPECT_TRUE(claveMaestra().isEmpty());
    const QStringList enLaCarpeta = QDir(_dir.datos()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& nombre : enLaCarpeta)
        EXPECT_TRUE(nombre == QLatin1String("norvalia.nrvcf") || nombre == QLatin1String(".norvalia.bloqueo") ||
                    nombre == QLatin1String("principal.nrvbd"))
            << nombre.toStdString();
    EXPECT_EQ(QFile::exists(principal()), GetParam().quedaElArchivo);
    if (GetParam().quedaElArchivo) {
        const QByteArray archivo = leerArchivo(principal());
        ASSERT_TRUE(reforzado::esReforzado(archivo));
        QByteArray utf8 = cifrado::bytesDeClave(clave);
        const reforzado::Clave llave(utf8, reforzado::leerCabecera(archivo));
        EXPECT_EQ(reforzado::descifrar(llave, archivo), QByteArray(R"({"elementos":[]})"));
    }

    estado.crearBaseDeDatosPrincipal(clave, FormatoDeArchivo::reforzado);
    EXPECT_FALSE(estado.primerUso());
    EXPECT_EQ(estado.configuracion().basesDeDatos().size(), 1u);
    EXPECT_TRUE(reforzado::esReforzado(leerArchivo(principal())));
}

using L = SistemaDeArchivosConFallos::Llamada;
INSTANTIATE_TEST_SUITE_P(Pasos, CreacionReforzadaFallida,
                         ::testing::Values(CasoDeCreacionFallida{"crearElTemporal", L::crearTemporal, 1, false},
                                           CasoDeCreacionFallida{"escribirlo", L::escribir, 1, false},
                                           CasoDeCreacionFallida{"sincronizarlo", L::sincronizar, 1, false},
                                           CasoDeCreacionFallida{"renombrarlo", L::renombrar, 1, false},
                                           CasoDeCreacionFallida{"laConfiguracion", L::renombrar, 2, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
