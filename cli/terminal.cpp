#include "terminal.h"

#include "caracteres_de_control.h"

#include "base/fallo.h"
#include "base/memoria.h"

#include <QByteArray>
#include <QScopeGuard>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// What the handlers below work with, set before they are installed.
termios ajustesOriginales;
termios ajustesSinEco;
// A secret is being read: on a resume, echo goes off again.
volatile std::sig_atomic_t leyendoSecreto = 0;
// The terminal has echo off by this program's doing, to be put back.
volatile std::sig_atomic_t ecoApagado = 0;

// Whether the terminal may be changed now without stopping the program: it is in the terminal's
// foreground, or the terminal is not its controlling one.
bool enPrimerPlano() {
    const pid_t grupo = tcgetpgrp(STDIN_FILENO);
    return grupo == -1 || grupo == getpgrp();
}

// Puts the terminal's settings back, if echo is off by this program's doing; whether it did.
bool devolverTerminal() {
    if (!ecoApagado || !enPrimerPlano())
        return false;
    tcsetattr(STDIN_FILENO, TCSANOW, &ajustesOriginales);
    ecoApagado = 0;
    return true;
}

extern "C" void alTerminar(int senal);
extern "C" void alDetener(int senal);
extern "C" void alContinuar(int senal);

// A handler installed once and not deferred: the raise inside it takes the default action at once.
constexpr int unaVez = SA_RESETHAND | SA_NODEFER;

struct Atencion {
    int senal;
    void (*manejador)(int);
    int opciones;
};

constexpr std::array<Atencion, 12> atenciones = {{
    {SIGINT, alTerminar, unaVez},
    {SIGTERM, alTerminar, unaVez},
    {SIGHUP, alTerminar, unaVez},
    {SIGQUIT, alTerminar, unaVez},
    {SIGPIPE, alTerminar, unaVez},
    {SIGALRM, alTerminar, unaVez},
    {SIGUSR1, alTerminar, unaVez},
    {SIGUSR2, alTerminar, unaVez},
    {SIGTSTP, alDetener, unaVez},
    {SIGTTIN, alDetener, unaVez},
    {SIGTTOU, alDetener, unaVez},
    {SIGCONT, alContinuar, 0},
}};

sigset_t senalesAtendidas() {
    sigset_t conjunto;
    sigemptyset(&conjunto);
    for (const Atencion& a : atenciones)
        sigaddset(&conjunto, a.senal);
    return conjunto;
}

// The action for "a": no handler runs inside another, and a system call that one interrupts goes on.
// Async-signal-safe.
struct sigaction accionPara(const Atencion& a) {
    struct sigaction accion {};
    accion.sa_handler = a.manejador;
    accion.sa_mask = senalesAtendidas();
    accion.sa_flags = SA_RESTART | a.opciones;
    if ((a.opciones & SA_NODEFER) != 0)
        sigdelset(&accion.sa_mask, a.senal);
    return accion;
}

// For a signal that ends the program: the terminal comes back, then the signal ends the program as
// it would have.
void alTerminar(int senal) {
    if (devolverTerminal()) {
        const char nuevaLinea = '\n';
        [[maybe_unused]] const ssize_t escrito = write(STDERR_FILENO, &nuevaLinea, 1);
    }
    raise(senal);
}

// For a signal that stops the program (Ctrl+Z, or a read or a change of the terminal from the
// background): the terminal comes back and the program stops as it would have; once resumed, the
// handler is put back for the next stop.
void alDetener(int senal) {
    const int error = errno;
    devolverTerminal();
    raise(senal);
    const struct sigaction accion = accionPara({senal, alDetener, unaVez});
    sigaction(senal, &accion, nullptr);
    errno = error;
}

// On a resume in the foreground (fg), echo goes off again for the rest of the secret; in the
// background the terminal is left alone until a read from it stops the program again.
void alContinuar(int) {
    const int error = errno;
    if (leyendoSecreto && enPrimerPlano()) {
        ecoApagado = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &ajustesSinEco);
    }
    errno = error;
}

// Turns echo off for its lifetime, the typed line break still echoed. Meanwhile the terminal's
// settings come back on every signal that ends or stops the program, and echo goes off again when a
// stopped program is resumed. A signal that was ignored stays ignored.
class SinEco {
public:
    SinEco() {
        if (tcgetattr(STDIN_FILENO, &ajustesOriginales) != 0)
            return;
        ajustesSinEco = ajustesOriginales;
        ajustesSinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        ajustesSinEco.c_lflag |= ECHONL;
        leyendoSecreto = 1;
        for (std::size_t i = 0; i < atenciones.size(); ++i) {
            sigaction(atenciones[i].senal, nullptr, &_anteriores[i]);
            _instalada[i] = atenciones[i].senal == SIGCONT || _anteriores[i].sa_handler != SIG_IGN;
            if (_instalada[i]) {
                const struct sigaction accion = accionPara(atenciones[i]);
                sigaction(atenciones[i].senal, &accion, nullptr);
            }
        }
        _manejadores = true;
        ecoApagado = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &ajustesSinEco) != 0)
            ecoApagado = 0;
    }
    ~SinEco() {
        if (!_manejadores)
            return;
        // No handler may run between putting the terminal back and putting the handlers back.
        const sigset_t atendidas = senalesAtendidas();
        sigset_t anteriores;
        sigprocmask(SIG_BLOCK, &atendidas, &anteriores);
        if (ecoApagado)
            tcsetattr(STDIN_FILENO, TCSADRAIN, &ajustesOriginales);
        ecoApagado = 0;
        leyendoSecreto = 0;
        for (std::size_t i = 0; i < atenciones.size(); ++i) {
            if (_instalada[i])
                sigaction(atenciones[i].senal, &_anteriores[i], nullptr);
        }
        sigprocmask(SIG_SETMASK, &anteriores, nullptr);
    }
    SinEco(const SinEco&) = delete;
    SinEco& operator=(const SinEco&) = delete;

private:
    std::array<struct sigaction, atenciones.size()> _anteriores{};
    std::array<bool, atenciones.size()> _instalada{};
    bool _manejadores = false;
};

// Appends "c" to "linea", moving to a larger buffer by hand so that a secret leaves no copy behind.
void agregar(QByteArray& linea, char c) {
    if (linea.size() == linea.capacity()) {
        QByteArray mayor;
        mayor.reserve(2 * linea.capacity() + 64);
        mayor.append(linea);
        memoria::borrar(linea);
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
        memoria::borrar(linea);
    return texto;
}

void escribir(const QString& texto, bool aError) {
    std::FILE* destino = aError ? stderr : stdout;
    // On a terminal a control character in a title or a note would act instead of showing.
    const bool enTerminal = isatty(fileno(destino)) == 1;
    QString visible = enTerminal ? escaparControles(texto) : QString();
    QByteArray utf8 = (enTerminal ? visible : texto).toUtf8();
    const auto borrar = qScopeGuard([&] {
        memoria::borrar(visible);
        memoria::borrar(utf8);
    });
    const bool escrito = std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), destino) ==
                             static_cast<std::size_t>(utf8.size()) &&
                         std::fflush(destino) == 0;
    if (!escrito && !aError)
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, QStringLiteral("No se pudo escribir la salida."),
                    Fallo::Texto::paraElUsuario);
}

} // namespace terminal
