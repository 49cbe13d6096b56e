// The one error type below the shared state: the records, the store, the ciphers, the services, import
// and export, the browser's record and the manifest install. It carries a text, a kind for the callers
// that must tell failures apart, and whether the text may be shown to the user.
//
// How a failure travels, the one rule:
// - Below the shared state (EstadoGeneral, estado.h) a failure is thrown as Fallo. Its text is for the
//   developer log unless the throw site marks it Texto::paraElUsuario: then it is a fixed Spanish text,
//   tagged where it reports a fault, that reaches the user unchanged.
// - The file-system seam (sistema_de_archivos.h) returns 0 or the errno value; archivo.h turns a
//   non-zero one into a Fallo for the log.
// - The shared state catches and returns the text to show (std::optional<QString>, nothing on success;
//   its start-up error is mensajeDeError); the screens show such texts, or a Fallo's own text when it is
//   paraElUsuario, and log any other with a fixed tagged text of their own.
// - The companion (norvalia-cli) throws Fallo paraElUsuario with the text to print and catches once, in
//   its main; anything else there prints a fixed tagged text and goes to the log.
#pragma once

#include <QString>

#include <exception>

class Fallo : public std::exception {
public:
    enum class Tipo {
        general,
        noExiste,          // the file, or a folder on its path, does not exist
        yaExiste,          // a file that must be new is there already
        sistemaDeArchivos, // any other file-system failure
        longitud,          // ciphertext empty or not a multiple of the block size
        relleno,           // PKCS#7 padding check failed
        claveIncorrecta,   // the master password does not open the file
        formato,           // a reinforced file whose header names what this program does not read
        json,              // text that is not JSON
        tipoDeDato,        // JSON of the wrong shape
    };

    // Who may read the text.
    enum class Texto {
        paraElRegistro, // the developer log only: the user is shown a fixed text of the catcher's
        paraElUsuario,  // shown to the user as it is
    };

    Fallo(Tipo tipo, QString texto, Texto destino = Texto::paraElRegistro);
    // A general failure whose text is the user's: a refusal, or a text to show handed up from the state.
    static Fallo paraElUsuario(QString texto) { return Fallo(Tipo::general, std::move(texto), Texto::paraElUsuario); }

    Tipo tipo() const noexcept { return _tipo; }
    const QString& texto() const noexcept { return _texto; }
    // Whether texto() may be shown to the user unchanged.
    bool textoParaElUsuario() const noexcept { return _destino == Texto::paraElUsuario; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    Tipo _tipo;
    QString _texto;
    Texto _destino;
    QByteArray _utf8;
};

// The text of any exception, for log lines.
QString textoDeError(const std::exception& e);

// What a screen shows for "fallo": its own text when it is for the user; otherwise "fijo", a fixed tagged
// text, and the developer log gets "fijo" followed by the failure's text.
QString textoParaMostrar(const Fallo& fallo, const QString& fijo);
