// JSON reading and writing for the records, the store and the configuration, on Boost.JSON. Only the
// .cpp files that read or write JSON include the library's headers; this one declares its types.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boost::json {
class object;
class serializer;
class storage_ptr;
class value;
} // namespace boost::json

namespace json {

// Nesting depth beyond which a text fails to parse. The parser recurses once per level, so this
// bounds its stack; the stored files nest four levels deep.
inline constexpr std::size_t profundidadMaxima = 512;

// A parsed JSON text. Every block of memory that the parse used, the tree's strings included, is
// wiped before it is released: the text may be decrypted secrets.
class Documento {
public:
    // Parses UTF-8 JSON text up to its first NUL byte, if any; a leading byte-order mark is skipped.
    // Malformed text, a number too large for a double or nesting deeper than profundidadMaxima
    // throws Fallo::Tipo::json, whose text gives the kind of fault and its byte position only,
    // never the bytes around it.
    explicit Documento(const QByteArray& utf8);
    ~Documento();
    Documento(const Documento&) = delete;
    Documento& operator=(const Documento&) = delete;

    // The parsed value; it lives as long as the document. A copy made with the copy constructor
    // shares the document's memory: give it a storage of its own to keep it longer.
    const boost::json::value& raiz() const;

private:
    struct Datos;
    std::unique_ptr<Datos> _datos;
};

// Compact JSON text of "objeto", non-ASCII characters written as themselves.
QByteArray serializar(const boost::json::object& objeto);

// Writes compact JSON text piece by piece into a buffer of its own, for a document that is never
// held as a tree. Every buffer it outgrows is wiped before it is freed, and so are its own buffers
// when it is destroyed, except the text handed out by tomar.
class Escritor {
public:
    // A writer whose buffer starts with room for "capacidad" bytes.
    explicit Escritor(qsizetype capacidad = 0);
    ~Escritor();
    Escritor(const Escritor&) = delete;
    Escritor& operator=(const Escritor&) = delete;

    // Appends "trozo" unchanged: punctuation, keys and literals that are already JSON.
    void literal(std::string_view trozo);
    // Appends "texto" as a JSON string, escaped as JSON requires.
    void texto(const QString& texto);
    // The text written so far, exactly as long as written; the writer starts again empty.
    QByteArray tomar();

private:
    // Makes room for "bytes" more bytes and returns where they go.
    char* _reservar(qsizetype bytes);

    QByteArray _texto; // its size is the capacity; _usado bytes are written
    qsizetype _usado = 0;
    QByteArray _utf8; // one text at a time, before it is escaped
    QStringEncoder _codificador;
    std::unique_ptr<boost::json::serializer> _serializador;
};

// The string member "clave" of "objeto"; throws Fallo::Tipo::tipoDeDato when the member is
// missing, null or not a string.
QString texto(const boost::json::object& objeto, const char* clave);

// The name of a JSON value's kind, for log lines ("number", "null", ...).
QString nombreDeTipo(const boost::json::value& valor);

// A JSON string value of "texto"; the intermediate copy is wiped, as it may hold a secret.
boost::json::value valorDeTexto(const QString& texto);
// The same in "memoria".
boost::json::value valorDeTexto(const QString& texto, boost::json::storage_ptr memoria);

// Heap memory whose every block is wiped before it is freed, for a tree built of secrets: a tree made in
// it (an object given it at construction, and what is added to it) leaves nothing behind as it grows or
// goes. Shared by every caller; any thread.
boost::json::storage_ptr memoriaQueSeBorra();

// Picks the string members named at construction from the top level of a JSON object whose text comes in
// pieces, holding none of the rest: for a message too long to keep. A text that is not an object, or that
// is malformed or breaks off, gives what was found before that point. A key or value over 1 KiB is not
// kept.
class Miembros {
public:
    explicit Miembros(std::vector<std::string> claves);
    ~Miembros();
    Miembros(const Miembros&) = delete;
    Miembros& operator=(const Miembros&) = delete;

    // Reads the next piece of the text.
    void agregar(std::string_view trozo);
    // The member "clave" as found so far, or nothing.
    std::optional<QString> texto(std::string_view clave) const;

private:
    struct Datos;
    std::unique_ptr<Datos> _datos;
};

// Overwrites every string in "valor" in place. Keys are field names, never secrets.
void borrarTextos(boost::json::value& valor);

} // namespace json
