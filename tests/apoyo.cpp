#include "apoyo.h"

#include "fallo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*alReservar)(const volatile void*, std::size_t),
                                                         void (*alLiberar)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* bloque);
#endif

void PrintTo(const QString& texto, std::ostream* salida) {
    *salida << '"' << texto.toStdString() << '"';
}

DirectorioDeTrabajo::DirectorioDeTrabajo() : _anterior(QDir::currentPath()) {
    EXPECT_TRUE(_dir.isValid());
    QDir::setCurrent(_dir.path());
}

DirectorioDeTrabajo::~DirectorioDeTrabajo() {
    QDir::setCurrent(_anterior);
}

QString DirectorioDeTrabajo::datos(const QString& nombre) const {
    return nombre.isEmpty() ? _dir.path() + QStringLiteral("/datos") : _dir.path() + QStringLiteral("/datos/") + nombre;
}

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
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta.toStdString();
    return f.readAll();
}

void escribirArchivo(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    ASSERT_EQ(f.write(datos), datos.size());
}

void SistemaDeArchivosConFallos::fallar(Llamada llamada, int error, int vez) {
    QMutexLocker bloqueo(&_cerrojo);
    _fallos[llamada] = Regla{error, {}, vez};
}

void SistemaDeArchivosConFallos::interrumpir(Llamada llamada, const QString& texto, int vez) {
    QMutexLocker bloqueo(&_cerrojo);
    _fallos[llamada] = Regla{0, texto, vez};
}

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
    const int vez = ++_llamadas[llamada];
    const auto it = _fallos.find(llamada);
    if (it == _fallos.end() || (it->second.vez != 0 && it->second.vez != vez))
        return 0;
    if (it->second.error == 0)
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, it->second.texto);
    return it->second.error;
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
std::vector<QByteArray> formasDeCanario;

#if defined(__SANITIZE_ADDRESS__)
// The runtime takes the two hooks together only.
void alReservar(const volatile void*, std::size_t) {}

void alLiberar(const volatile void* bloque) {
    if (!bloque || !vigilando)
        return;
    const void* p = const_cast<const void*>(bloque);
    const std::size_t tamano = __sanitizer_get_allocated_size(bloque);
    for (const QByteArray& forma : formasDeCanario) {
        if (::memmem(p, tamano, forma.constData(), static_cast<std::size_t>(forma.size())))
            ++liberadosConCanario;
    }
}
#endif

} // namespace

bool VigilanciaDeLiberaciones::disponible() {
#if defined(__SANITIZE_ADDRESS__)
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
        formasDeCanario.push_back(
            QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(c).utf16()), c.size() * 2));
    }
    liberadosConCanario = 0;
    vigilando = true;
}

VigilanciaDeLiberaciones::~VigilanciaDeLiberaciones() {
    vigilando = false;
    formasDeCanario.clear();
}

int VigilanciaDeLiberaciones::terminar() {
    vigilando = false;
    return liberadosConCanario;
}
