/*
 * Parses JSON into a boost::json tree whose memory is wiped when it is released. It also
 * serializes objects and strings into buffers that are wiped when they grow or are destroyed, and
 * scans a stream for chosen top-level string members without building a tree. Documento drives
 * basic_parser with Constructor, which fills a value_stack kept in a monotonic_resource backed by
 * MemoriaQueSeBorra. Escritor collects output in _texto, grows it through _reservar, and escapes
 * strings with its own serializer. Miembros feeds chunks to basic_parser with Buscador and ignores
 * everything after the first error.
 */
#include "base/json.h"

#include "base/fallo.h"
#include "base/memoria.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/serializer.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace json {
namespace {

// Heap memory whose blocks are wiped before they go back to the system. Each block records its own
// size in front of it: monotonic_resource releases its blocks with a size other than it asked for.
class MemoriaQueSeBorra final : public boost::json::memory_resource {
    // The header is at least the alignment, so the returned pointer keeps that alignment, and at
    // least one size_t, to hold the total. With an 8-byte size_t, alignment 8 gives 8 bytes and
    // alignment 16 gives 16.
    static std::size_t cabecera(std::size_t alineacion) { return std::max(alineacion, sizeof(std::size_t)); }

    // Allocates header plus payload at the requested alignment and stores the total in front. For
    // 100 bytes at alignment 8 the total is 108 and the caller gets the block plus 8.
    void* do_allocate(std::size_t bytes, std::size_t alineacion) override {
        const std::size_t total = cabecera(alineacion) + bytes;
        auto* bloque = static_cast<char*>(::operator new(total, std::align_val_t(alineacion)));
        std::memcpy(bloque, &total, sizeof total);
        return bloque + cabecera(alineacion);
    }
    // The size argument is ignored: the stored total tells how much to wipe, header and payload
    // together, before the block is freed at the same alignment.
    void do_deallocate(void* datos, std::size_t, std::size_t alineacion) override {
        char* bloque = static_cast<char*>(datos) - cabecera(alineacion);
        std::size_t total = 0;
        std::memcpy(&total, bloque, sizeof total);
        memoria::borrar(bloque, total);
        ::operator delete(bloque, std::align_val_t(alineacion));
    }
    // Equal only to itself, since each instance must free exactly the blocks it allocated.
    bool do_is_equal(const memory_resource& otra) const noexcept override { return this == &otra; }
};

// Builds the tree as boost::json::parser does, and refuses numbers that overflow a double.
struct Constructor {
    // Limits that basic_parser requires of a handler, set to the library's own maxima.
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    // The value_stack starts on this temporary storage; Documento then resets it onto the tree's
    // resource.
    explicit Constructor(boost::json::storage_ptr temporal) : pila(std::move(temporal)) {}

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_object_begin(boost::json::error_code&) { return true; }
    // Takes the n key/value pairs already pushed and pushes the object built from them; arrays
    // work the same way with n values.
    bool on_object_end(std::size_t n, boost::json::error_code&) {
        pila.push_object(n);
        return true;
    }
    bool on_array_begin(boost::json::error_code&) { return true; }
    bool on_array_end(std::size_t n, boost::json::error_code&) {
        pila.push_array(n);
        return true;
    }
    // A key or string that arrives in pieces is gathered in the stack until on_key or on_string
    // delivers the last piece.
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        pila.push_chars(s);
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        pila.push_key(s);
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        pila.push_chars(s);
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        pila.push_string(s);
        return true;
    }
    bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code&) {
        pila.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code&) {
        pila.push_uint64(u);
        return true;
    }
    // A non-finite double means the literal overflowed. Setting exponent_overflow and returning
    // false stops parsing, and Documento reports that case with its own wording.
    bool on_double(double d, boost::json::string_view, boost::json::error_code& error) {
        if (!std::isfinite(d)) {
            error = boost::json::error::exponent_overflow;
            return false;
        }
        pila.push_double(d);
        return true;
    }
    bool on_bool(bool b, boost::json::error_code&) {
        pila.push_bool(b);
        return true;
    }
    bool on_null(boost::json::error_code&) {
        pila.push_null();
        return true;
    }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

    boost::json::value_stack pila;
};

// Only max_depth differs from the defaults, which bounds the nesting the parser accepts.
boost::json::parse_options opciones() {
    boost::json::parse_options o;
    o.max_depth = profundidadMaxima;
    return o;
}

} // namespace

// Member order matters: memoria is destroyed last, after arbol has returned its blocks to it, and
// raiz, which lives in arbol, is destroyed first.
struct Documento::Datos {
    explicit Datos(std::size_t tamanoInicial) : arbol(tamanoInicial, &memoria), raiz(&arbol) {}

    MemoriaQueSeBorra memoria;
    // The tree lives here; its blocks go back to "memoria", wiped, when the document goes.
    boost::json::monotonic_resource arbol;
    // In "arbol" too, so that the parsed tree moves in rather than being copied to the heap.
    boost::json::value raiz;
};

// The tree takes about as many bytes as its text: the first block is that large.
Documento::Documento(const QByteArray& utf8)
    : _datos(std::make_unique<Datos>(std::max<std::size_t>(1024, static_cast<std::size_t>(utf8.size())))) {
    std::string_view texto(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    std::size_t inicio = 0;
    // A UTF-8 byte order mark is skipped; inicio adds its three bytes back into the byte offsets
    // that errors report.
    if (texto.substr(0, 3) == "\xEF\xBB\xBF")
        inicio = 3;
    texto.remove_prefix(inicio);
    // The text ends at its first NUL byte, as it always has been read: whatever follows is ignored.
    texto = texto.substr(0, texto.find('\0'));
    // The parser's own stack of values under construction holds parsed strings too.
    boost::json::basic_parser<Constructor> analizador(opciones(), boost::json::storage_ptr(&_datos->memoria));
    // Pointing the value stack at arbol builds values where raiz keeps them, so release needs no
    // copy.
    analizador.handler().pila.reset(boost::json::storage_ptr(&_datos->arbol));
    boost::json::error_code error;
    // With more set to false the text is taken as complete, and write_some returns how many bytes
    // it consumed. Stopping before the end without an error means something follows the value,
    // which is reported as extra_data.
    const std::size_t leidos = analizador.write_some(false, texto.data(), texto.size(), error);
    if (!error && leidos < texto.size())
        error = boost::json::error::extra_data;
    // Overflow is worded "no válido", apart from malformed text; both messages give the error code
    // and the offset in the original bytes.
    if (error == boost::json::error::exponent_overflow)
        throw Fallo(Fallo::Tipo::json, QStringLiteral("JSON no válido: error %1 en el byte %2")
                                           .arg(error.value())
                                           .arg(static_cast<qulonglong>(inicio + leidos)));
    if (error)
        throw Fallo(Fallo::Tipo::json, QStringLiteral("JSON mal formado: error %1 en el byte %2")
                                           .arg(error.value())
                                           .arg(static_cast<qulonglong>(inicio + leidos)));
    // The finished tree, already in arbol, moves into raiz.
    _datos->raiz = analizador.handler().pila.release();
}

Documento::~Documento() = default;

const boost::json::value& Documento::raiz() const {
    return _datos->raiz;
}

// The object is serialized in 4 KiB pieces that are copied into an Escritor; each piece on the
// stack is wiped after copying so no serialized text stays there.
QByteArray serializar(const boost::json::object& objeto) {
    Escritor escritor;
    boost::json::serializer serializador;
    serializador.reset(&objeto);
    while (!serializador.done()) {
        char bloque[4096];
        const boost::json::string_view trozo = serializador.read(bloque, sizeof bloque);
        escritor.literal({trozo.data(), trozo.size()});
        memoria::borrar(bloque, sizeof bloque);
    }
    return escritor.tomar();
}

// _texto is allocated to capacidad up front, but only its first _usado bytes count. The encoder is
// stateless, so each text converts on its own.
Escritor::Escritor(qsizetype capacidad)
    : _texto(capacidad, Qt::Uninitialized), _codificador(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless),
      _serializador(std::make_unique<boost::json::serializer>()) {}

// Wipes both buffers, including any output not yet taken.
Escritor::~Escritor() {
    memoria::borrar(_texto);
    memoria::borrar(_utf8);
}

// Makes room for that many bytes past _usado without counting them; the caller advances _usado.
// Growth at least doubles: with 300 bytes allocated, 290 used and 20 asked, the new buffer holds
// 600. The old buffer is wiped after its used part is copied.
char* Escritor::_reservar(qsizetype bytes) {
    const qsizetype necesario = _usado + bytes;
    if (necesario > _texto.size()) {
        QByteArray mayor(std::max({necesario, 2 * _texto.size(), qsizetype(256)}), Qt::Uninitialized);
        std::memcpy(mayor.data(), _texto.constData(), static_cast<std::size_t>(_usado));
        memoria::borrar(_texto);
        _texto = std::move(mayor);
    }
    return _texto.data() + _usado;
}

void Escritor::literal(std::string_view trozo) {
    const auto n = static_cast<qsizetype>(trozo.size());
    std::memcpy(_reservar(n), trozo.data(), trozo.size());
    _usado += n;
}

// The UTF-8 buffer grows when the encoder's worst case exceeds it, and is reused across calls.
void Escritor::texto(const QString& texto) {
    const qsizetype espacio = _codificador.requiredSpace(texto.size());
    if (espacio > _utf8.size()) {
        memoria::borrar(_utf8);
        _utf8 = QByteArray(std::max(espacio, 2 * _utf8.size()), Qt::Uninitialized);
    }
    const char* fin = nullptr;
    // Valid UTF-16 is encoded straight into the reused buffer; otherwise the toUtf8 result is
    // copied there and its own copy wiped.
    if (texto.isValidUtf16()) {
        fin = _codificador.appendToBuffer(_utf8.data(), texto);
    } else {
        // A lone surrogate: QString::toUtf8 writes "?" for it where the encoder writes U+FFFD.
        QByteArray convertido = texto.toUtf8();
        fin = std::copy(convertido.cbegin(), convertido.cend(), _utf8.data());
        memoria::borrar(convertido);
    }
    const boost::json::string_view utf8(_utf8.constData(), static_cast<std::size_t>(fin - _utf8.constData()));
    // Escaped, a byte takes at most six ("\u001f"), and the quotes two more.
    const auto maximo = static_cast<qsizetype>(6 * utf8.size() + 2);
    _serializador->reset(utf8);
    while (!_serializador->done()) {
        char* destino = _reservar(maximo);
        _usado += static_cast<qsizetype>(_serializador->read(destino, static_cast<std::size_t>(maximo)).size());
    }
    // Only the bytes this text used are wiped: the rest of the buffer holds bytes that earlier
    // calls wiped, or bytes never written.
    memoria::borrar(_utf8.data(), utf8.size());
}

// Returns the used part and leaves the Escritor empty and reusable; the returned bytes are no
// longer wiped by the destructor.
QByteArray Escritor::tomar() {
    QByteArray resultado = std::move(_texto);
    resultado.truncate(_usado);
    _texto = QByteArray();
    _usado = 0;
    return resultado;
}

// A missing key and a non-string value throw the same tipoDeDato failure, naming the key.
QString texto(const boost::json::object& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    if (it == objeto.end() || !it->value().is_string())
        throw Fallo(
            Fallo::Tipo::tipoDeDato,
            QStringLiteral("Tipo de dato incorrecto en \"%1\": se esperaba un texto").arg(QLatin1String(clave)));
    const boost::json::string& s = it->value().get_string();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// All three numeric kinds are reported as "number"; the final return covers any kind the switch
// does not list.
QString nombreDeTipo(const boost::json::value& valor) {
    switch (valor.kind()) {
    case boost::json::kind::null:
        return QStringLiteral("null");
    case boost::json::kind::bool_:
        return QStringLiteral("boolean");
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
        return QStringLiteral("number");
    case boost::json::kind::string:
        return QStringLiteral("string");
    case boost::json::kind::array:
        return QStringLiteral("array");
    case boost::json::kind::object:
        return QStringLiteral("object");
    }
    return QStringLiteral("unknown");
}

boost::json::value valorDeTexto(const QString& texto) {
    return valorDeTexto(texto, {});
}

// The intermediate UTF-8 bytes are wiped once the value holds its own string in the given storage;
// with no storage given, the default one is used.
boost::json::value valorDeTexto(const QString& texto, boost::json::storage_ptr memoria) {
    QByteArray bytes = texto.toUtf8();
    boost::json::value resultado(boost::json::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                 std::move(memoria));
    memoria::borrar(bytes);
    return resultado;
}

boost::json::storage_ptr memoriaQueSeBorra() {
    // Stateless, so one serves every thread; never destroyed before the trees made in it.
    static MemoriaQueSeBorra memoria;
    return boost::json::storage_ptr(&memoria);
}

namespace {

// The parser's handler for Miembros: it follows the nesting and keeps the wanted string members of the
// top-level object.
struct Buscador {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();
    // Longest key or string value kept, in bytes; longer ones are dropped, not cut short.
    static constexpr std::size_t largoMaximo = 1024;

    explicit Buscador(std::vector<std::string> buscadas) {
        for (std::string& clave : buscadas)
            encontrados.emplace_back(std::move(clave), std::nullopt);
    }

    // Appends "parte" to "destino" while it stays within largoMaximo.
    static void juntar(std::string& destino, bool& cabe, boost::json::string_view parte) {
        // Once a piece would pass the limit, cabe stays false for the rest of that key or value,
        // so a long value is left unfound, never truncated.
        cabe = cabe && destino.size() + parte.size() <= largoMaximo;
        if (cabe)
            destino.append(parte.data(), parte.size());
    }
    // A value begins: only a string right after a wanted key of the top level is kept. A key is at the top
    // level only when the text is an object: the members of an object in a top-level array are one deeper.
    bool valor() {
        // Every value start clears buscada, so only a string right after a wanted key is stored;
        // an object or array after such a key clears it through abrir.
        buscada = nullptr;
        return true;
    }
    bool abrir() {
        // The top-level object brings the depth to 1, where its keys are read; an object inside it
        // reaches 2, and its keys are skipped.
        ++profundidad;
        return valor();
    }
    bool cerrar() {
        --profundidad;
        return true;
    }

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_object_begin(boost::json::error_code&) { return abrir(); }
    bool on_object_end(std::size_t, boost::json::error_code&) { return cerrar(); }
    bool on_array_begin(boost::json::error_code&) { return abrir(); }
    bool on_array_end(std::size_t, boost::json::error_code&) { return cerrar(); }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        if (profundidad == 1)
            juntar(clave, claveCabe, s);
        return true;
    }
    // A top-level key that fits and matches a wanted name points buscada at its slot, and the
    // value buffer is reset for the value that follows. The key buffer is reset at every depth. A
    // key repeated in the text with string values keeps the last one.
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        if (profundidad == 1) {
            juntar(clave, claveCabe, s);
            for (auto& [nombre, encontrado] : encontrados)
                if (claveCabe && nombre == clave)
                    buscada = &encontrado;
            texto.clear();
            textoCabe = true;
        }
        clave.clear();
        claveCabe = true;
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        if (buscada)
            juntar(texto, textoCabe, s);
        return true;
    }
    // The string is stored only when all its pieces fit; valor then clears buscada.
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        if (buscada) {
            juntar(texto, textoCabe, s);
            if (textoCabe)
                *buscada = QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
        }
        return valor();
    }
    bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_int64(std::int64_t, boost::json::string_view, boost::json::error_code&) { return valor(); }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::json::error_code&) { return valor(); }
    bool on_double(double, boost::json::string_view, boost::json::error_code&) { return valor(); }
    bool on_bool(bool, boost::json::error_code&) { return valor(); }
    bool on_null(boost::json::error_code&) { return valor(); }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

    std::vector<std::pair<std::string, std::optional<QString>>> encontrados;
    int profundidad = 0;
    std::string clave;
    bool claveCabe = true;
    std::string texto;
    bool textoCabe = true;
    std::optional<QString>* buscada = nullptr; // where the string value being read goes
};

} // namespace

struct Miembros::Datos {
    // Default parse options, without the depth limit Documento sets.
    explicit Datos(std::vector<std::string> claves) : analizador(boost::json::parse_options(), std::move(claves)) {}

    boost::json::basic_parser<Buscador> analizador;
    bool roto = false;
};

Miembros::Miembros(std::vector<std::string> claves) : _datos(std::make_unique<Datos>(std::move(claves))) {}

Miembros::~Miembros() = default;

// More is passed as true so a value may span chunks. After the first error every later chunk is
// ignored, and members found before it stay available.
void Miembros::agregar(std::string_view trozo) {
    if (_datos->roto)
        return;
    boost::json::error_code error;
    _datos->analizador.write_some(true, trozo.data(), trozo.size(), error);
    _datos->roto = bool(error);
}

// Returns nullopt both for a key never asked for and for one asked for but not yet found.
std::optional<QString> Miembros::texto(std::string_view clave) const {
    for (const auto& [nombre, encontrado] : _datos->analizador.handler().encontrados)
        if (nombre == clave)
            return encontrado;
    return std::nullopt;
}

// Wipes string bytes in place through every nested object and array; keys are left as they are,
// and no size changes.
void borrarTextos(boost::json::value& valor) {
    if (valor.is_string()) {
        boost::json::string& texto = valor.get_string();
        memoria::borrar(texto.data(), texto.size());
    } else if (valor.is_object()) {
        for (auto& miembro : valor.get_object())
            borrarTextos(miembro.value());
    } else if (valor.is_array()) {
        for (auto& elemento : valor.get_array())
            borrarTextos(elemento);
    }
}

} // namespace json
