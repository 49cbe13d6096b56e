// norvalia-cli: the command-line companion of Norvalia. It works on the same data folder and vault as
// the app, through the same store, with no display and no network.

#include "argumentos.h"
#include "cambiar_clave.h"
#include "comandos.h"
#include "exportar.h"
#include "formato.h"
#include "importar.h"
#include "salud.h"
#include "sesion.h"
#include "terminal.h"

#include "base/fallo.h"
#include "base/memoria.h"
#include "base/registro.h"
#include "basededatos.h"
#include "estado.h"
#include "intercambio/intercambio.h"
#include "servicios/cifrado.h"
#include "servicios/filtraciones.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <exception>

#if defined(NDEBUG)
#include <sys/resource.h>
#endif
#if defined(NDEBUG) && defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace {

constexpr int exito = 0;
constexpr int fallo = 1;
constexpr int usoIncorrecto = 2;

// The master password and the decrypted vault are in memory: a core dump must never store them.
void desactivarVolcadosDeMemoria() {
#if defined(NDEBUG)
    const rlimit sinVolcado{0, 0};
    setrlimit(RLIMIT_CORE, &sinVolcado);
#endif
#if defined(NDEBUG) && defined(Q_OS_LINUX)
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// Runs the command. Every failure is thrown; the user's are Fallo::Texto::paraElUsuario.
void ejecutar(const Invocacion& invocacion) {
    // Whatever the command can check without the vault fails before the password is asked for.
    std::optional<intercambio::ArchivoAImportar> aImportar;
    if (invocacion.orden == Orden::importar)
        aImportar = intercambio::leerArchivo(invocacion.argumento);
    if (invocacion.orden == Orden::exportar)
        prepararExportacion(invocacion.argumento);
    std::unique_ptr<ListaDeFiltraciones> filtraciones;
    if (!invocacion.filtraciones.isEmpty())
        filtraciones = std::make_unique<ListaDeFiltraciones>(invocacion.filtraciones);

    const std::unique_ptr<EstadoGeneral> estado = abrirCarpetaDeDatos(invocacion.carpetaDeDatos);
    if (invocacion.orden == Orden::formato && invocacion.argumento.isEmpty()) {
        mostrarFormato(*estado);
        return;
    }
    // Only the commands that check the password again keep a copy of it; a reinforced vault keeps none.
    QString clave;
    const auto borrarClave = qScopeGuard([&] { memoria::borrar(clave); });
    const bool guardarClave = invocacion.orden == Orden::cambiarClave || invocacion.orden == Orden::formato;
    desbloquear(*estado, guardarClave ? &clave : nullptr);
    // However the command ends, the decrypted entries and the master password are wiped.
    const auto bloquear = qScopeGuard([&] { estado->bloquear(); });
    switch (*invocacion.orden) {
    case Orden::listar:
        listar(*estado);
        break;
    case Orden::mostrar:
        mostrar(*estado, invocacion);
        break;
    case Orden::agregar:
        agregar(*estado);
        break;
    case Orden::importar:
        importar(*estado, *aImportar, invocacion.prueba, invocacion.actualizar);
        break;
    case Orden::exportar:
        exportar(*estado, invocacion.argumento);
        break;
    case Orden::eliminar:
        eliminar(*estado, invocacion);
        break;
    case Orden::cambiarClave:
        cambiarClave(*estado, clave, invocacion.sinPreguntar);
        break;
    case Orden::formato:
        convertirFormato(*estado, invocacion, clave);
        break;
    case Orden::salud:
        informarDeSalud(*estado, filtraciones.get());
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    desactivarVolcadosDeMemoria();
    memoria::conservarLoLiberado();
    QCoreApplication aplicacion(argc, argv);
    const Analisis analisis = analizar(QCoreApplication::arguments().mid(1), terminal::esTerminal());
    if (analisis.errorDeUso) {
        terminal::escribir(QStringLiteral("norvalia-cli: ") + *analisis.errorDeUso +
                               QStringLiteral("\nPruebe \"norvalia-cli --help\".\n"),
                           true);
        return usoIncorrecto;
    }
    const Invocacion& invocacion = analisis.invocacion;
    const auto borrarClave = qScopeGuard([] { borrarClaveMaestra(); });
    try {
        if (invocacion.ayuda)
            terminal::escribir(ayuda(invocacion.orden));
        else
            ejecutar(invocacion);
        return exito;
    } catch (const std::exception& e) {
        // The one place where a failure is reported: its own text when it is the user's, else a fixed one.
        const auto* f = dynamic_cast<const Fallo*>(&e);
        if (f && f->textoParaElUsuario()) {
            terminal::escribir(f->texto() + QLatin1Char('\n'), true);
        } else {
            REGISTRO(QStringLiteral("[6619043785] ") + QString::fromUtf8(e.what()));
            terminal::escribir(QStringLiteral("[6619043785] Ocurrió un error\n"), true);
        }
    }
    return fallo;
}
