/*
 * Test support: scope guards that change process state and put it back in their destructors
 * (working directory, log sink, environment variables), file, JSON and image helpers, and a
 * SistemaDeArchivos whose calls can be made to fail by count. Also here are a FIFO that readers
 * never block on for long, a memory-peak probe through /proc, and an AddressSanitizer hook watch
 * that counts blocks holding canary bytes. Last comes a harness that runs a program in a
 * pseudo-terminal as a shell's foreground job. The helpers report problems with gtest's
 * EXPECT/ASSERT macros, so a failure marks the calling test without aborting it.
 */
#include "apoyo.h"

#include "base/fallo.h"
#include "basededatos.h"
#include "entrada.h"
#include "estado.h"
#include "servicios/cifrado.h"
#include "servicios/totp.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <mutex>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*alReservar)(const volatile void*, std::size_t),
                                                         void (*alLiberar)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* bloque);
#endif

// gtest's printer finds these overloads, so failed expectations show a QString as quoted text and
// a QSize as WxH, e.g. 640x480.
void PrintTo(const QString& texto, std::ostream* salida) {
    *salida << '"' << texto.toStdString() << '"';
}

void PrintTo(const QSize& tamano, std::ostream* salida) {
    *salida << tamano.width() << "x" << tamano.height();
}

// The previous working directory is kept first so the destructor can go back to it. EXPECT rather
// than ASSERT, since a constructor cannot return early.
DirectorioDeTrabajo::DirectorioDeTrabajo() : _anterior(QDir::currentPath()) {
    EXPECT_TRUE(_dir.isValid());
    QDir::setCurrent(_dir.path());
}

DirectorioDeTrabajo::~DirectorioDeTrabajo() {
    QDir::setCurrent(_anterior);
}

QString DirectorioDeTrabajo::datos(const QString& nombre) const {
    // An empty name gives the "datos" folder itself; "x.json" gives <dir>/datos/x.json.
    return nombre.isEmpty() ? _dir.path() + QStringLiteral("/datos") : _dir.path() + QStringLiteral("/datos/") + nombre;
}

// The lambda holds its own share of the list, so the sink never writes into freed memory even if
// it outlives this object.
CapturaDeRegistro::CapturaDeRegistro() : _lineas(std::make_shared<QStringList>()) {
    _anterior = registro::establecerSumidero([l = _lineas](const QString& linea) { l->append(linea); });
}

CapturaDeRegistro::~CapturaDeRegistro() {
    registro::establecerSumidero(std::move(_anterior));
}

QStringList CapturaDeRegistro::lineas() const {
    return *_lineas;
}

bool CapturaDeRegistro::contiene(const QString& parte) const {
    return std::any_of(_lineas->begin(), _lineas->end(), [&](const QString& l) { return l.contains(parte); });
}

QByteArray leerArchivo(const QString& ruta) {
    QFile f(ruta);
    // EXPECT, not ASSERT: an unopenable file yields an empty array and a failure naming the path,
    // and the test goes on.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta.toStdString();
    return f.readAll();
}

void escribirArchivo(const QString& ruta, const QByteArray& datos) {
    // Missing parent folders are made first. The ASSERTs return only from this helper, not from
    // the calling test.
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    ASSERT_EQ(f.write(datos), datos.size());
}

void escribirElementos(const QString& ruta, const QString& elementos) {
    // Wraps the given JSON objects in an "elementos" array and encrypts that with claveMaestra():
    // "{\"a\":1}" becomes {"elementos":[{"a":1}]} before encryption.
    escribirArchivo(ruta, cifrado::cifrar(claveMaestra(), QStringLiteral(R"({"elementos":[%1]})").arg(elementos)));
}

QJsonObject leerJson(const QString& ruta) {
    return QJsonDocument::fromJson(leerArchivo(ruta)).object();
}

QByteArray pngCuadrado(int lado, const QColor& color) {
    QImage imagen(lado, lado, QImage::Format_ARGB32);
    imagen.fill(color);
    QByteArray datos;
    QBuffer buffer(&datos);
    // An empty array signals that the image could not be encoded.
    if (!buffer.open(QIODevice::WriteOnly) || !imagen.save(&buffer, "PNG"))
        return {};
    return datos;
}

VariableDeEntorno::VariableDeEntorno(const char* nombre, const QByteArray& valor)
    : _nombre(nombre), _anterior(qgetenv(nombre)) {
    qputenv(nombre, valor);
}

VariableDeEntorno::~VariableDeEntorno() {
    // Null means the variable did not exist, so it is removed rather than left set to an empty
    // value.
    if (_anterior.isNull())
        qunsetenv(_nombre);
    else
        qputenv(_nombre, _anterior);
}

std::shared_ptr<Entrada> entradaNueva(const EstadoGeneral& estado, const QString& titulo) {
    auto e = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
    e->titulo = titulo;
    return e;
}

QStringList titulos(const BaseDeDatos& bd) {
    QStringList t;
    for (const auto& el : bd.elementos())
        t << el->titulo();
    return t;
}

QStringList titulosEnArchivo(const QString& ruta, const QString& iconos) {
    BaseDeDatos bd(ruta);
    bd.inicializar(iconos);
    return titulos(bd);
}

QStringList codigosDurante(const QString& notas, const std::function<void()>& accion) {
    // The code is taken at the current second before and after the action; the notes must yield a
    // code, since the result is dereferenced unchecked.
    const auto ahora = [&notas] { return totp::codigoDeNotas(notas, QDateTime::currentSecsSinceEpoch())->texto; };
    const QString antes = ahora();
    accion();
    return {antes, ahora()};
}

// A vez of 0 fails every call; any other value fails only that call, counted from 1. A new rule
// for the same call replaces the old one.
void SistemaDeArchivosConFallos::fallar(Llamada llamada, int error, int vez) {
    QMutexLocker bloqueo(&_cerrojo);
    _fallos[llamada] = Regla{error, {}, vez};
}

// An error of 0 is what marks a rule that throws a Fallo with this text instead of returning an
// error code.
void SistemaDeArchivosConFallos::interrumpir(Llamada llamada, const QString& texto, int vez) {
    QMutexLocker bloqueo(&_cerrojo);
    _fallos[llamada] = Regla{0, texto, vez};
}

// Only the rules are dropped; the call counts keep growing, which matters for rules set later with
// a vez.
void SistemaDeArchivosConFallos::reparar() {
    QMutexLocker bloqueo(&_cerrojo);
    _fallos.clear();
}

int SistemaDeArchivosConFallos::llamadas(Llamada llamada) const {
    QMutexLocker bloqueo(&_cerrojo);
    const auto it = _llamadas.find(llamada);
    return it == _llamadas.end() ? 0 : it->second;
}

int SistemaDeArchivosConFallos::_llamar(Llamada llamada) {
    QMutexLocker bloqueo(&_cerrojo);
    // The count rises before the rule is checked. With fallar(leer, EIO, 2), the first leer
    // reaches the real file system, the second returns EIO and the third is real again.
    const int vez = ++_llamadas[llamada];
    const auto it = _fallos.find(llamada);
    if (it == _fallos.end() || (it->second.vez != 0 && it->second.vez != vez))
        return 0;
    if (it->second.error == 0)
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, it->second.texto);
    return it->second.error;
}

// Each override below does the same: an injected error is returned without touching the file
// system, otherwise the base class does the work.
int SistemaDeArchivosConFallos::leer(const QString& ruta, QByteArray& datos) {
    const int error = _llamar(Llamada::leer);
    return error != 0 ? error : SistemaDeArchivos::leer(ruta, datos);
}

int SistemaDeArchivosConFallos::leerEn(int descriptor, qint64 desplazamiento, qint64 cuantos, QByteArray& datos) {
    const int error = _llamar(Llamada::leerEn);
    return error != 0 ? error : SistemaDeArchivos::leerEn(descriptor, desplazamiento, cuantos, datos);
}

int SistemaDeArchivosConFallos::crearTemporal(QByteArray& plantilla, int& descriptor) {
    const int error = _llamar(Llamada::crearTemporal);
    return error != 0 ? error : SistemaDeArchivos::crearTemporal(plantilla, descriptor);
}

int SistemaDeArchivosConFallos::escribir(int descriptor, const QByteArray& datos) {
    const int error = _llamar(Llamada::escribir);
    return error != 0 ? error : SistemaDeArchivos::escribir(descriptor, datos);
}

int SistemaDeArchivosConFallos::sincronizar(int descriptor) {
    const int error = _llamar(Llamada::sincronizar);
    return error != 0 ? error : SistemaDeArchivos::sincronizar(descriptor);
}

int SistemaDeArchivosConFallos::renombrar(const QString& de, const QString& a) {
    const int error = _llamar(Llamada::renombrar);
    return error != 0 ? error : SistemaDeArchivos::renombrar(de, a);
}

int SistemaDeArchivosConFallos::enlazar(const QString& de, const QString& a) {
    const int error = _llamar(Llamada::enlazar);
    return error != 0 ? error : SistemaDeArchivos::enlazar(de, a);
}

int SistemaDeArchivosConFallos::renombrarSinReemplazar(const QString& de, const QString& a) {
    const int error = _llamar(Llamada::renombrarSinReemplazar);
    return error != 0 ? error : SistemaDeArchivos::renombrarSinReemplazar(de, a);
}

int SistemaDeArchivosConFallos::crearVacioExclusivo(const QString& ruta) {
    const int error = _llamar(Llamada::crearVacioExclusivo);
    return error != 0 ? error : SistemaDeArchivos::crearVacioExclusivo(ruta);
}

int SistemaDeArchivosConFallos::sincronizarCarpeta(const QString& carpeta) {
    const int error = _llamar(Llamada::sincronizarCarpeta);
    return error != 0 ? error : SistemaDeArchivos::sincronizarCarpeta(carpeta);
}

int SistemaDeArchivosConFallos::bloquear(const QString& ruta, std::unique_ptr<Bloqueo>& bloqueo) {
    const int error = _llamar(Llamada::bloquear);
    return error != 0 ? error : SistemaDeArchivos::bloquear(ruta, bloqueo);
}

TuberiaSinEscritor::TuberiaSinEscritor(const QString& ruta) : _ruta(QFile::encodeName(ruta)) {
    EXPECT_EQ(::mkfifo(_ruta.constData(), 0600), 0) << std::strerror(errno);
    // Opening a FIFO for reading blocks until a writer opens it. Opening and closing the writing
    // end every 5 seconds releases such a reader, which then reads end of file at once.
    _liberador = std::thread([this] {
        std::unique_lock<std::mutex> cerrojo(_cerrojo);
        // Opening the writing end without blocking succeeds only while something has the reading end.
        while (!_fin.wait_for(cerrojo, std::chrono::seconds(5), [this] { return _terminar; })) {
            const int escritor = ::open(_ruta.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (escritor >= 0)
                ::close(escritor);
        }
    });
}

TuberiaSinEscritor::~TuberiaSinEscritor() {
    {
        const std::lock_guard<std::mutex> cerrojo(_cerrojo);
        // Set under the lock, so the thread cannot check the flag and then miss the notification.
        // notify_one ends the wait at once instead of after up to 5 seconds.
        _terminar = true;
    }
    _fin.notify_one();
    // Joined before the unlink, so the thread never opens a path that is gone.
    _liberador.join();
    ::unlink(_ruta.constData());
}

namespace {

// A "Vm..." line of /proc/self/status, in bytes.
qint64 memoriaDelProceso(const QByteArray& campo) {
    QFile estado(QStringLiteral("/proc/self/status"));
    EXPECT_TRUE(estado.open(QIODevice::ReadOnly));
    for (const QByteArray& linea : estado.readAll().split('\n'))
        if (linea.startsWith(campo + ':'))
            return linea.mid(campo.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    ADD_FAILURE() << "no " << campo.constData() << " in /proc/self/status";
    return 0;
}

} // namespace

PicoDeMemoria::PicoDeMemoria() {
    QFile reinicio(QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(reinicio.open(QIODevice::WriteOnly));
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one, so
    // crecimiento measures the peak since construction above the starting resident size.
    reinicio.write("5");
    reinicio.close();
    _inicial = memoriaDelProceso("VmRSS");
}

qint64 PicoDeMemoria::crecimiento() const {
    return memoriaDelProceso("VmHWM") - _inicial;
}

namespace {

std::atomic<bool> vigilando{false};
std::atomic<int> liberadosConCanario{0};
// Read by the hooks without a lock, so the constructor fills it before setting vigilando and the
// destructor clears it after unsetting it.
std::vector<QByteArray> formasDeCanario;
// The blocks reserved while watching and not freed yet, for the life of the watch. The set's own
// blocks, reserved from inside a hook, are not recorded.
std::mutex cerrojoDeVivos;
std::unordered_set<const void*>* vivos = nullptr;

#if defined(__SANITIZE_ADDRESS__)
// Inserting into or erasing from the set can itself reserve or free memory, which re-enters the
// hooks. This flag makes those nested calls return early instead of locking cerrojoDeVivos twice
// on one thread.
thread_local bool dentroDeUnGancho = false;

bool tieneCanario(const void* bloque, std::size_t tamano) {
    return std::any_of(formasDeCanario.begin(), formasDeCanario.end(), [&](const QByteArray& forma) {
        // The search covers the block's whole allocated size, not just the bytes its user wrote.
        return ::memmem(bloque, tamano, forma.constData(), static_cast<std::size_t>(forma.size())) != nullptr;
    });
}

void alReservar(const volatile void* bloque, std::size_t) {
    if (!bloque || !vigilando || dentroDeUnGancho)
        return;
    dentroDeUnGancho = true;
    {
        const std::lock_guard<std::mutex> cerrojo(cerrojoDeVivos);
        if (vivos)
            vivos->insert(const_cast<const void*>(bloque));
    }
    dentroDeUnGancho = false;
}

void alLiberar(const volatile void* bloque) {
    if (!bloque || dentroDeUnGancho)
        return;
    const void* p = const_cast<const void*>(bloque);
    // The canary is looked for before the block is released, while its contents are still there.
    if (vigilando && tieneCanario(p, __sanitizer_get_allocated_size(bloque)))
        ++liberadosConCanario;
    dentroDeUnGancho = true;
    {
        const std::lock_guard<std::mutex> cerrojo(cerrojoDeVivos);
        // Erasing goes on after terminar, so vivos keeps only blocks still alive, although no new
        // ones are recorded.
        if (vivos)
            vivos->erase(p);
    }
    dentroDeUnGancho = false;
}
#endif

} // namespace

bool VigilanciaDeLiberaciones::disponible() {
#if defined(__SANITIZE_ADDRESS__)
    // The static makes installation happen once per process, on the first call; later calls return
    // the cached result. Builds without AddressSanitizer always answer false.
    static const bool instalado = __sanitizer_install_malloc_and_free_hooks(&alReservar, &alLiberar) != 0;
    return instalado;
#else
    return false;
#endif
}

VigilanciaDeLiberaciones::VigilanciaDeLiberaciones(const QList<QByteArray>& canarios) {
    EXPECT_TRUE(disponible());
    for (const QByteArray& c : canarios) {
        formasDeCanario.push_back(c);
        // Each canary is also searched for as UTF-16, QString's storage, in native byte order: a
        // 3-byte "abc" adds a 6-byte form with a zero byte beside each letter.
        formasDeCanario.push_back(
            QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(c).utf16()), c.size() * 2));
    }
    liberadosConCanario = 0;
    {
        const std::lock_guard<std::mutex> cerrojo(cerrojoDeVivos);
        // The set exists before vigilando turns true, so the reservation hook never sees a watch
        // without a set.
        vivos = new std::unordered_set<const void*>;
    }
    vigilando = true;
}

VigilanciaDeLiberaciones::~VigilanciaDeLiberaciones() {
    vigilando = false;
    std::unordered_set<const void*>* registrados = nullptr;
    {
        const std::lock_guard<std::mutex> cerrojo(cerrojoDeVivos);
        registrados = std::exchange(vivos, nullptr);
    }
    // Deleted outside the lock: freeing the set calls alLiberar, which takes cerrojoDeVivos, and
    // std::mutex cannot be locked twice by one thread. vivos is already null, so the hook skips
    // it.
    delete registrados;
    formasDeCanario.clear();
}

int VigilanciaDeLiberaciones::terminar() {
    // Counting stops here, but the set is kept, so vivosConCanario can still be asked afterwards.
    vigilando = false;
    return liberadosConCanario;
}

int VigilanciaDeLiberaciones::vivosConCanario() const {
    int encontrados = 0;
#if defined(__SANITIZE_ADDRESS__)
    const std::lock_guard<std::mutex> cerrojo(cerrojoDeVivos);
    // vivos is dereferenced unchecked, so this is valid only while the object exists, between
    // constructor and destructor.
    for (const void* bloque : *vivos)
        encontrados += tieneCanario(bloque, __sanitizer_get_allocated_size(bloque)) ? 1 : 0;
#endif
    return encontrados;
}

namespace {

// In the forked child, before it becomes the shell: every signal at its default action and none
// blocked, as a shell's job starts, and no core file.
void restablecerSenales() {
    sigset_t ninguna;
    sigemptyset(&ninguna);
    // The mask and handlers set here are inherited by the job forked next; the ignored signals are
    // applied later, in the job alone.
    sigprocmask(SIG_SETMASK, &ninguna, nullptr);
    struct sigaction predeterminada {};
    predeterminada.sa_handler = SIG_DFL;
    for (int senal = 1; senal < NSIG; ++senal)
        sigaction(senal, &predeterminada, nullptr);
    const rlimit sinVolcado{0, 0};
    setrlimit(RLIMIT_CORE, &sinVolcado);
}

// The shell's job, in its own process group with the terminal's foreground; never returns.
[[noreturn]] void ejecutarTrabajo(int terminal, const char* carpeta, char* const* argv,
                                  const std::vector<int>& ignoradas) {
    // A group of its own, with the job's pid as its id, so terminal signals reach the job rather
    // than the test.
    setpgid(0, 0);
    // A shell takes the foreground for its job with SIGTTOU ignored, or the call would stop it.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(terminal, getpid());
    signal(SIGTTOU, SIG_DFL);
    for (int fd = 0; fd < 3; ++fd)
        dup2(terminal, fd);
    if (terminal > 2)
        close(terminal);
    for (const int senal : ignoradas)
        signal(senal, SIG_IGN);
    if (chdir(carpeta) == 0)
        execv(argv[0], argv);
    // 127, as a shell reports a command it could not run, when chdir or execv fails.
    _exit(127);
}

// The shell: waits for its job and ends as it ended.
[[noreturn]] void ejecutarShell(int terminal, int tubo, const char* carpeta, char* const* argv,
                                const std::vector<int>& ignoradas) {
    // setsid leaves the shell with no controlling terminal; TIOCSCTTY then makes the pty slave
    // that terminal, which tcsetpgrp in the job requires.
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    restablecerSenales();
    const pid_t trabajo = fork();
    if (trabajo == 0)
        ejecutarTrabajo(terminal, carpeta, argv, ignoradas);
    // The test learns the job's pid through the pipe, so signals it sends reach the program rather
    // than the shell.
    [[maybe_unused]] const ssize_t escrito = write(tubo, &trabajo, sizeof trabajo);
    int estado = 0;
    while (waitpid(trabajo, &estado, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(estado))
        kill(getpid(), WTERMSIG(estado));
    _exit(WIFEXITED(estado) ? WEXITSTATUS(estado) : 127);
}

} // namespace

ProgramaEnTerminal::ProgramaEnTerminal(const QString& programa, const QStringList& argumentos, const QString& carpeta,
                                       const std::vector<int>& ignoradas) {
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<QByteArray> textos{QFile::encodeName(programa)};
    for (const QString& a : argumentos)
        textos.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& t : textos)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    const QByteArray enCarpeta = QFile::encodeName(carpeta);

    EXPECT_EQ(openpty(&_maestro, &_esclavo, nullptr, nullptr, nullptr), 0);
    fcntl(_maestro, F_SETFD, FD_CLOEXEC);
    // Non-blocking, so _leer stops when no output is waiting instead of hanging.
    fcntl(_maestro, F_SETFL, fcntl(_maestro, F_GETFL) | O_NONBLOCK);
    int tubo[2] = {-1, -1};
    EXPECT_EQ(pipe2(tubo, O_CLOEXEC), 0);
    _padre = fork();
    if (_padre == 0) {
        close(tubo[0]);
        ejecutarShell(_esclavo, tubo[1], enCarpeta.constData(), argv.data(), ignoradas);
    }
    // The parent's write end is closed first, so if the child dies before reporting, the read
    // returns 0 and the EXPECT fails instead of hanging.
    close(tubo[1]);
    EXPECT_GT(_padre, 0);
    EXPECT_EQ(read(tubo[0], &_programa, sizeof _programa), static_cast<ssize_t>(sizeof _programa));
    close(tubo[0]);
}

ProgramaEnTerminal::~ProgramaEnTerminal() {
    // Only while the shell still runs: killing the job makes the shell end, and the blocking
    // waitpid then reaps it.
    if (_padre > 0 && waitpid(_padre, nullptr, WNOHANG) == 0) {
        kill(_programa, SIGKILL);
        waitpid(_padre, nullptr, 0);
    }
    close(_maestro);
    close(_esclavo);
}

void ProgramaEnTerminal::_leer() {
    char bloque[512];
    // Stops at EAGAIN when nothing is buffered, or at an error once the terminal's other side has
    // gone.
    for (ssize_t n; (n = read(_maestro, bloque, sizeof bloque)) > 0;)
        _pantalla.append(bloque, n);
}

bool ProgramaEnTerminal::_terminado() const {
    siginfo_t informacion{};
    // WNOWAIT checks for an exit without reaping it, so terminar can still collect the shell's
    // status later.
    return waitid(P_PID, static_cast<id_t>(_padre), &informacion, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           informacion.si_pid == _padre;
}

bool ProgramaEnTerminal::esperar(const QString& texto) {
    bool visto = false;
    return QTest::qWaitFor(
               [&] {
                   // Whatever the program wrote before it ended is read after this.
                   const bool terminado = _terminado();
                   _leer();
                   visto = QString::fromUtf8(_pantalla).contains(texto);
                   // True only when the text was seen. A program that ends without writing it
                   // makes this return false at once rather than after the 60-second limit.
                   return visto || terminado;
               },
               60000) &&
           visto;
}

void ProgramaEnTerminal::teclear(const QByteArray& texto) {
    EXPECT_EQ(write(_maestro, texto.constData(), static_cast<std::size_t>(texto.size())), texto.size());
}

void ProgramaEnTerminal::senal(int senal) const {
    EXPECT_EQ(kill(_programa, senal), 0);
}

bool ProgramaEnTerminal::esperarDetenido() const {
    const QString ruta = QStringLiteral("/proc/%1/stat").arg(_programa);
    return QTest::qWaitFor(
        [&] {
            QFile estado(ruta);
            if (!estado.open(QIODevice::ReadOnly))
                return false;
            // "pid (name) S ...": the state follows the name, which may hold spaces and brackets.
            const QByteArray linea = estado.readAll();
            // The +2 skips ")" and the space after it: in "42 (x) y) T 1", the last ")" follows y,
            // so the byte read is T, which means stopped.
            return linea.mid(linea.lastIndexOf(')') + 2, 1) == "T";
        },
        60000);
}

bool ProgramaEnTerminal::eco() const {
    termios ajustes{};
    EXPECT_EQ(tcgetattr(_esclavo, &ajustes), 0);
    // Read from the slave side, where a program that turns echo off, as password prompts do,
    // changes it.
    return (ajustes.c_lflag & ECHO) != 0;
}

int ProgramaEnTerminal::terminar() {
    int estado = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Output is drained while waiting, so a program blocked writing to a full terminal can
            // still finish.
            _leer();
            return waitpid(_padre, &estado, WNOHANG) == _padre;
        },
        60000));
    // -1 keeps the destructor from killing or waiting again. estado stays -1 if the shell never
    // ended within 60 seconds; otherwise it is waitpid's raw status.
    _padre = -1;
    return estado;
}
