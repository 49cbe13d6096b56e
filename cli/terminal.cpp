#include "terminal.h"

#include "caracteres_de_control.h"
#include "fallo_de_orden.h"

#include "servicios/cifrado.h"

#include <QByteArray>
#include <QScopeGuard>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// The settings that a signal handler puts back; only touched while echo is off.
termios ajustesOriginales;
volatile std::sig_atomic_t ecoApagado = 0;

constexpr std::array<int, 4> senalesQueTerminan = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Restores the terminal, then lets the signal end the program as it would have.
extern "C" void alRecibirSenal(int senal) {
    if (ecoApagado) {
        tcsetattr(STDIN_FILENO, TCSANOW, &ajustesOriginales);
        const char nuevaLinea = '\n';
        [[maybe_unused]] const ssize_t escrito = write(STDERR_FILENO, &nuevaLinea, 1);
    }
    signal(senal, SIG_DFL);
    raise(senal);
}

// Turns echo off for its lifetime, the typed line break still echoed.
class SinEco {
public:
    SinEco() {
        if (tcgetattr(STDIN_FILENO, &ajustesOriginales) != 0)
            return;
        struct sigaction accion {};
        accion.sa_handler = alRecibirSenal;
        sigemptyset(&accion.sa_mask);
        for (std::size_t i = 0; i < senalesQueTerminan.size(); ++i)
            sigaction(senalesQueTerminan[i], &accion, &_anteriores[i]);
        _manejadores = true;
        termios sinEco = ajustesOriginales;
        sinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        sinEco.c_lflag |= ECHONL;
        ecoApagado = 1;
        _activo = tcsetattr(STDIN_FILENO, TCSAFLUSH, &sinEco) == 0;
    }
    ~SinEco() {
        if (!_manejadores)
            return;
        if (_activo)
            tcsetattr(STDIN_FILENO, TCSADRAIN, &ajustesOriginales);
        ecoApagado = 0;
        for (std::size_t i = 0; i < senalesQueTerminan.size(); ++i)
            sigaction(senalesQueTerminan[i], &_anteriores[i], nullptr);
    }
    SinEco(const SinEco&) = delete;
    SinEco& operator=(const SinEco&) = delete;

private:
    std::array<struct sigaction, senalesQueTerminan.size()> _anteriores{};
    bool _manejadores = false;
    bool _activo = false;
};

// Appends "c" to "linea", moving to a larger buffer by hand so that a secret leaves no copy behind.
void agregar(QByteArray& linea, char c) {
    if (linea.size() == linea.capacity()) {
        QByteArray mayor;
        mayor.reserve(2 * linea.capacity() + 64);
        mayor.append(linea);
        cifrado::borrar(linea);
        linea = std::move(mayor);
    }
    linea.append(c);
}

} // namespace

namespace terminal {

bool esTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::optional<QString> leerLinea(const QString& indicacion, bool secreta) {
    const bool enTerminal = esTerminal();
    // Echo goes off before the prompt shows, so that nothing typed after it is ever echoed.
    std::optional<SinEco> sinEco;
    if (enTerminal && secreta)
        sinEco.emplace();
    if (enTerminal)
        escribir(indicacion, true);

    QByteArray linea;
    linea.reserve(256);
    bool algoLeido = false;
    bool finDeLinea = false;
    while (!finDeLinea) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        algoLeido = true;
        finDeLinea = c == '\n';
        if (!finDeLinea)
            agregar(linea, c);
    }
    if (finDeLinea && linea.endsWith('\r'))
        linea.chop(1);
    std::optional<QString> texto;
    if (algoLeido)
        texto = QString::fromUtf8(linea);
    if (secreta)
        cifrado::borrar(linea);
    return texto;
}

void escribir(const QString& texto, bool aError) {
    std::FILE* destino = aError ? stderr : stdout;
    // On a terminal a control character in a title or a note would act instead of showing.
    const bool enTerminal = isatty(fileno(destino)) == 1;
    QString visible = enTerminal ? escaparControles(texto) : QString();
    QByteArray utf8 = (enTerminal ? visible : texto).toUtf8();
    const auto borrar = qScopeGuard([&] {
        cifrado::borrar(visible);
        cifrado::borrar(utf8);
    });
    const bool escrito = std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), destino) ==
                             static_cast<std::size_t>(utf8.size()) &&
                         std::fflush(destino) == 0;
    if (!escrito && !aError)
        throw FalloDeOrden(QStringLiteral("No se pudo escribir la salida."));
}

} // namespace terminal
