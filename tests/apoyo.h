// Test support: a temporary working directory, capture of the developer log, a file system that
// fails on purpose, a program run on a pseudo-terminal, a changed environment variable, waits, a small
// picture, and the entries and titles of a vault.
#pragma once

#include "base/registro.h"
#include "base/sistema_de_archivos.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <QList>

#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

class BaseDeDatos;
class Entrada;
class EstadoGeneral;

// GoogleTest prints a QString in a failure message as its text, and a QSize as "800x600" (in test names too).
void PrintTo(const QString& texto, std::ostream* salida);
void PrintTo(const QSize& tamano, std::ostream* salida);

// Waits up to five seconds (generous: animations run in real time and the machine is shared) for "condicion"
// with the event loop running; QTRY_* would not report a failure to GoogleTest.
template <typename Condicion> bool esperar(Condicion condicion) {
    return QTest::qWaitFor(condicion, 5000);
}

// Makes a fresh temporary folder the working directory for its lifetime.
class DirectorioDeTrabajo {
public:
    DirectorioDeTrabajo();
    ~DirectorioDeTrabajo();
    DirectorioDeTrabajo(const DirectorioDeTrabajo&) = delete;
    DirectorioDeTrabajo& operator=(const DirectorioDeTrabajo&) = delete;

    QString ruta() const { return _dir.path(); }
    QString datos(const QString& nombre = {}) const;

private:
    QTemporaryDir _dir;
    QString _anterior;
};

// Collects the developer-log lines written during its lifetime.
class CapturaDeRegistro {
public:
    CapturaDeRegistro();
    ~CapturaDeRegistro();
    CapturaDeRegistro(const CapturaDeRegistro&) = delete;
    CapturaDeRegistro& operator=(const CapturaDeRegistro&) = delete;

    QStringList lineas() const;
    bool contiene(const QString& parte) const;

private:
    registro::Sumidero _anterior;
    std::shared_ptr<QStringList> _lineas;
};

// Sets the environment variable "nombre" (a string that outlives it, such as a literal) to "valor" for its
// lifetime; then gives it back its former value, or unsets it when it had none.
class VariableDeEntorno {
public:
    VariableDeEntorno(const char* nombre, const QByteArray& valor);
    ~VariableDeEntorno();
    VariableDeEntorno(const VariableDeEntorno&) = delete;
    VariableDeEntorno& operator=(const VariableDeEntorno&) = delete;

private:
    const char* _nombre;
    QByteArray _anterior;
};

QByteArray leerArchivo(const QString& ruta);
void escribirArchivo(const QString& ruta, const QByteArray& datos);
// Writes at "ruta" a vault in the compatible format, under claveMaestra, whose document holds the
// elements given by their JSON objects, separated by commas.
void escribirElementos(const QString& ruta, const QString& elementos);
// The JSON object in the file at "ruta"; an empty object when it holds none.
QJsonObject leerJson(const QString& ruta);
// A PNG file's bytes: a square "lado" pixels wide filled with "color"; empty when it cannot be encoded.
QByteArray pngCuadrado(int lado, const QColor& color);

// A new entry titled "titulo", every other field empty, for the vault of "estado"; not saved.
std::shared_ptr<Entrada> entradaNueva(const EstadoGeneral& estado, const QString& titulo);
// The titles of the document's elements, in their order.
QStringList titulos(const BaseDeDatos& bd);
// The titles in the vault file "ruta", read by a fresh document as a later start would, under the master
// password already set; "iconos" is the icon folder it is handed.
QStringList titulosEnArchivo(const QString& ruta, const QString& iconos);

// The codes of the time-based secret in "notas" just before and just after "accion": a code that the
// action gave is one of them.
QStringList codigosDurante(const QString& notas, const std::function<void()>& accion);

// The real file system, except that a chosen call fails: it returns an errno value, or throws Fallo
// with a given text as a disk that breaks mid-call would. Counts every call it watches. Handed to the
// one object under test; safe to share with the icon workers.
class SistemaDeArchivosConFallos : public SistemaDeArchivos {
public:
    enum class Llamada {
        leer,
        leerEn,
        crearTemporal,
        escribir,
        sincronizar,
        renombrar,
        enlazar,
        renombrarSinReemplazar,
        crearVacioExclusivo,
        sincronizarCarpeta,
        bloquear,
    };

    // From now on the "vez"-th call of "llamada" (counted from 1; every call when 0) fails with "error".
    void fallar(Llamada llamada, int error, int vez = 0);
    // The same, but the call throws Fallo::Tipo::sistemaDeArchivos with "texto".
    void interrumpir(Llamada llamada, const QString& texto, int vez = 0);
    // Removes every fault.
    void reparar();
    // The calls of "llamada" made so far.
    int llamadas(Llamada llamada) const;

    int leer(const QString& ruta, QByteArray& datos) override;
    int leerEn(int descriptor, qint64 desplazamiento, qint64 cuantos, QByteArray& datos) override;
    int crearTemporal(QByteArray& plantilla, int& descriptor) override;
    int escribir(int descriptor, const QByteArray& datos) override;
    int sincronizar(int descriptor) override;
    int renombrar(const QString& de, const QString& a) override;
    int enlazar(const QString& de, const QString& a) override;
    int renombrarSinReemplazar(const QString& de, const QString& a) override;
    int crearVacioExclusivo(const QString& ruta) override;
    int sincronizarCarpeta(const QString& carpeta) override;
    int bloquear(const QString& ruta, std::unique_ptr<Bloqueo>& bloqueo) override;

private:
    struct Regla {
        int error = 0;
        QString texto;
        int vez = 0;
    };

    // Counts the call; returns the errno value it must fail with, or 0, or throws.
    int _llamar(Llamada llamada);

    mutable QMutex _cerrojo;
    std::map<Llamada, Regla> _fallos;
    std::map<Llamada, int> _llamadas;
};

// A named pipe that no one writes, made at "ruta" for the tests of what must never wait on one (a
// blocking open of it waits for a writer for ever). Should something wait on it all the same, a writer
// comes and goes every few seconds to let it go, so that the test fails on what it then reads instead
// of hanging. Removed on destruction.
class TuberiaSinEscritor {
public:
    explicit TuberiaSinEscritor(const QString& ruta);
    ~TuberiaSinEscritor();
    TuberiaSinEscritor(const TuberiaSinEscritor&) = delete;
    TuberiaSinEscritor& operator=(const TuberiaSinEscritor&) = delete;

private:
    QByteArray _ruta;
    std::mutex _cerrojo;
    std::condition_variable _fin;
    bool _terminar = false;
    std::thread _liberador;
};

// How far the process's resident memory rose during its lifetime, from the kernel's high-water mark,
// which it resets at construction (Linux).
class PicoDeMemoria {
public:
    PicoDeMemoria();
    // The peak resident memory since construction less the resident memory at construction, in bytes.
    qint64 crecimiento() const;

private:
    qint64 _inicial;
};

// Counts the heap blocks freed during its lifetime that hold one of "canarios", in their one-byte form
// or as UTF-16: a secret that reached freed memory unwiped. Watched through AddressSanitizer's free
// hook, which sees every block just before it is freed; one watch at a time.
class VigilanciaDeLiberaciones {
public:
    // Whether this build can watch (AddressSanitizer); without it a test that needs one skips.
    static bool disponible();

    explicit VigilanciaDeLiberaciones(const QList<QByteArray>& canarios);
    ~VigilanciaDeLiberaciones();
    VigilanciaDeLiberaciones(const VigilanciaDeLiberaciones&) = delete;
    VigilanciaDeLiberaciones& operator=(const VigilanciaDeLiberaciones&) = delete;

    // Stops watching and gives the blocks found.
    int terminar();

    // The heap blocks reserved while watching and still in use that hold one of the canaries: a secret
    // that something still keeps. May be asked before or after terminar().
    int vivosConCanario() const;
};

// A program run as a shell runs a typed command: on a pseudo-terminal of its own that is its
// controlling terminal, in a process group of its own that holds the terminal's foreground, below a
// parent that stands for the shell, so that Ctrl+C, Ctrl+Z and a stop signal act as they do at a
// prompt. The parent ends as the program ends (by the same signal, or with the same exit code).
// Every signal starts at its default action unless ignored on purpose (as nohup leaves SIGHUP), and
// no core file is written. The terminal's own end stays open until destruction, so that its
// settings can be read after the program has ended.
class ProgramaEnTerminal {
public:
    // Starts "programa" with "argumentos" in the folder "carpeta", the signals "ignoradas" ignored.
    ProgramaEnTerminal(const QString& programa, const QStringList& argumentos, const QString& carpeta,
                       const std::vector<int>& ignoradas = {});
    // Kills the program if it still runs.
    ~ProgramaEnTerminal();
    ProgramaEnTerminal(const ProgramaEnTerminal&) = delete;
    ProgramaEnTerminal& operator=(const ProgramaEnTerminal&) = delete;

    // Reads what the program writes until "texto" shows; false if it never does, or the program ends
    // first.
    bool esperar(const QString& texto);
    // Types "texto" at the terminal.
    void teclear(const QByteArray& texto);
    // Sends "senal" to the program.
    void senal(int senal) const;
    // Waits until the program is stopped (Linux); false if it never is.
    bool esperarDetenido() const;
    // Whether the terminal echoes what is typed.
    bool eco() const;
    // Waits until the program has ended and returns its wait status, as waitpid gives it.
    int terminar();
    // Everything the program wrote so far, as the terminal passes it on ("\n" as "\r\n").
    const QByteArray& pantalla() const { return _pantalla; }

private:
    void _leer();
    // Whether the program has ended, its status left to terminar.
    bool _terminado() const;

    int _maestro = -1;
    int _esclavo = -1;
    pid_t _padre = -1;
    pid_t _programa = -1;
    QByteArray _pantalla;
};
