// norvalia-navegador: the native messaging host that Firefox and Chromium start for KeePassXC-Browser
// (see relevo.h), and the installer of its manifests.
//
//   norvalia-navegador --instalar firefox|chromium|chrome [--reemplazar]
//   norvalia-navegador --desinstalar firefox|chromium|chrome
//
// Started by a browser (with the manifest's path or the extension's origin as arguments), it relays.

#include "base/fallo.h"
#include "base/sistema_de_archivos.h"
#include "navegador/compartido/instalacion.h"
#include "relevo.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int exito = 0;
constexpr int fallo = 1;
constexpr int usoIncorrecto = 2;

const char* const uso = "Uso: norvalia-navegador --instalar firefox|chromium|chrome [--reemplazar]\n"
                        "     norvalia-navegador --desinstalar firefox|chromium|chrome\n";

void decir(const QString& texto) {
    std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
}

int instalarODesinstalar(const QStringList& argumentos) {
    const bool instalar = argumentos.at(0) == QLatin1String("--instalar");
    const bool reemplazar = argumentos.size() == 3 && argumentos.at(2) == QLatin1String("--reemplazar");
    const std::optional<instalacion::Navegador> navegador =
        argumentos.size() >= 2 ? instalacion::navegadorDe(argumentos.at(1)) : std::nullopt;
    if (!navegador || argumentos.size() > (instalar ? 3 : 2) || (argumentos.size() == 3 && !reemplazar)) {
        std::fputs(uso, stderr);
        return usoIncorrecto;
    }
    const QString inicio = qEnvironmentVariable("HOME");
    SistemaDeArchivos& sistema = *SistemaDeArchivos::real();
    QString programa;
    if (instalar) {
        std::error_code error;
        const std::filesystem::path ejecutable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            decir(QStringLiteral("[5306172949] No se sabe dónde está este programa."));
            return fallo;
        }
        programa = QString::fromStdString(ejecutable.string());
    }
    try {
        decir(instalar ? instalacion::instalar(sistema, *navegador, inicio, programa, reemplazar)
                       : instalacion::desinstalar(sistema, *navegador, inicio));
        return exito;
    } catch (const Fallo& f) {
        decir(f.texto());
        return fallo;
    }
}

} // namespace

int main(int argc, char** argv) {
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos.append(QString::fromLocal8Bit(argv[i]));
    if (!argumentos.isEmpty() &&
        (argumentos.at(0) == QLatin1String("--instalar") || argumentos.at(0) == QLatin1String("--desinstalar")))
        return instalarODesinstalar(argumentos);
    if (!argumentos.isEmpty() && argumentos.at(0).startsWith(QLatin1String("--"))) {
        std::fputs(uso, stderr);
        return usoIncorrecto;
    }
    // A closed socket is a failed write, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    return relevo::relevar(STDIN_FILENO, STDOUT_FILENO, relevo::conectarConLaAplicacion);
}
