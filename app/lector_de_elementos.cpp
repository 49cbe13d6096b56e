/*
 * Drives boost::json::basic_parser with a handler that builds Entrada and GrupoDeEntradas objects
 * straight from key and string events. The Lugar state tracks where the handler stands in the
 * expected shape, and any event that does not fit returns false. LectorDeElementos::leer feeds the
 * pieces through write_some and records the first failure in Analizador::abandonado; every later
 * piece is then refused. terminar marks the end of input and either moves out the finished
 * elements or wipes everything read. Keys and strings that are split across pieces are gathered in
 * one Acumulador, whose bytes are wiped each time it grows or is reused.
 */
#include "lector_de_elementos.h"

#include "base/json.h"
#include "base/memoria.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

// Where the next event falls in the store's shape: {"elementos":[{"tipo":…,"entrada":{…},"grupoDeEntradas":…},…]}.
enum class Lugar { inicio, raiz, lista, elemento, registro, fin };

// Names the element key whose value is awaited. Its numeric value also picks the key's bit in
// clavesVistas: tipo is 2, entrada is 4 and grupo is 8.
enum class ClaveDeElemento { ninguna, tipo, entrada, grupo };

// A text being read in parts, in a buffer that is wiped whenever it is outgrown or emptied.
class Acumulador {
public:
    ~Acumulador() { vaciar(); }

    bool vacio() const { return _usado == 0; }
    std::string_view texto() const { return {_datos.data(), _usado}; }

    // The block grows to double its size, or to exactly what is needed when that is more. For
    // example, a full 16-byte block receiving a 40-byte part becomes 56 bytes, since 32 would not
    // fit. The old block is wiped in full after its text is copied.
    void agregar(std::string_view parte) {
        if (_usado + parte.size() > _datos.size()) {
            std::string mayor(std::max(2 * _datos.size(), _usado + parte.size()), '\0');
            std::memcpy(mayor.data(), _datos.data(), _usado);
            memoria::borrar(_datos.data(), _datos.size());
            _datos = std::move(mayor);
        }
        std::memcpy(_datos.data() + _usado, parte.data(), parte.size());
        _usado += parte.size();
    }

    // Wiping only the used bytes is enough: growth zero-fills the new block and every write lands
    // below _usado, so nothing past _usado ever holds text. The block itself is kept for the next
    // key or string.
    void vaciar() {
        memoria::borrar(_datos.data(), _usado);
        _usado = 0;
    }

private:
    std::string _datos;
    std::size_t _usado = 0;
};

// The handler of boost::json::basic_parser. A handler that returns false stops the parse: that is how
// the reader gives up, and a parse error gives up the same way.
struct Manejador {
    // basic_parser reads these limits from its handler; here they are Boost.JSON's own container
    // and string maximums.
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    explicit Manejador(QString ruta) : rutaDeIconos(std::move(ruta)) {}

    bool on_document_begin(boost::json::error_code&) { return true; }
    // A text that stops before the root object closes ends somewhere other than fin, so it is
    // refused.
    bool on_document_end(boost::json::error_code&) { return lugar == Lugar::fin; }

    // An object is accepted only as the root, as an element inside the list, or as the record
    // value of an element's key. Any other nesting stops the parse.
    bool on_object_begin(boost::json::error_code&) {
        switch (lugar) {
        case Lugar::inicio:
            lugar = Lugar::raiz;
            return true;
        case Lugar::lista:
            lugar = Lugar::elemento;
            return true;
        case Lugar::elemento:
            return abrirRegistro();
        default:
            return false;
        }
    }

    bool on_object_end(std::size_t, boost::json::error_code&) {
        switch (lugar) {
        case Lugar::registro:
            // Each field must have been seen exactly once. For the group's two fields the mask
            // must equal 0b11, that is 3. The shift keeps a record to at most 31 fields.
            if (camposVistos != (1u << campos.size()) - 1)
                return false;
            lugar = Lugar::elemento;
            registroLeido = true;
            return true;
        case Lugar::elemento:
            return cerrarElemento();
        case Lugar::raiz:
            lugar = Lugar::fin;
            // A root object without the "elementos" list is refused here.
            return listaLeida;
        default:
            return false;
        }
    }

    bool on_array_begin(boost::json::error_code&) {
        // An array is accepted only as the value of the root's "elementos" key. Clearing the flag
        // means that key opens just one list.
        if (lugar != Lugar::raiz || !claveDeLista)
            return false;
        claveDeLista = false;
        lugar = Lugar::lista;
        return true;
    }

    bool on_array_end(std::size_t, boost::json::error_code&) {
        if (lugar != Lugar::lista)
            return false;
        listaLeida = true;
        lugar = Lugar::raiz;
        return true;
    }

    // A key cut by a piece boundary arrives in parts. Keys and strings share one buffer, since the
    // parser never reads a key and a string at the same time.
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        acumulado.agregar({s.data(), s.size()});
        return true;
    }

    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        return entero(s, [this](std::string_view nombre) { return clave(nombre); });
    }

    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        acumulado.agregar({s.data(), s.size()});
        return true;
    }

    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        return entero(s, [this](std::string_view valor) { return texto(valor); });
    }

    // Hands "tratar" the whole key or string: "ultima" itself, or the parts read before it with
    // "ultima" added, which are wiped then.
    template <class Tratar> bool entero(boost::json::string_view ultima, Tratar tratar) {
        // The common case, a text that lies whole within one piece, is handled from the parser's
        // own view with no copy.
        if (acumulado.vacio())
            return tratar({ultima.data(), ultima.size()});
        acumulado.agregar({ultima.data(), ultima.size()});
        const bool aceptado = tratar(acumulado.texto());
        acumulado.vaciar();
        return aceptado;
    }

    bool on_null(boost::json::error_code&) {
        // Only the record of the other kind may be null: {"tipo":"entrada",…,"grupoDeEntradas":null}.
        if (lugar != Lugar::elemento)
            return false;
        // The awaited key is consumed here. For example, tipo "entrada" followed by
        // "grupoDeEntradas":null passes, while "entrada":null in that same element is refused.
        const ClaveDeElemento c = std::exchange(pendiente, ClaveDeElemento::ninguna);
        return (c == ClaveDeElemento::entrada && tipo == ElementoInicialTipo::grupoDeEntradas) ||
               (c == ClaveDeElemento::grupo && tipo == ElementoInicialTipo::entrada);
    }

    // The store writes no numbers, booleans or comments.
    bool on_number_part(boost::json::string_view, boost::json::error_code&) { return false; }
    bool on_int64(std::int64_t, boost::json::string_view, boost::json::error_code&) { return false; }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::json::error_code&) { return false; }
    bool on_double(double, boost::json::string_view, boost::json::error_code&) { return false; }
    bool on_bool(bool, boost::json::error_code&) { return false; }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return false; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return false; }

    bool clave(std::string_view nombre) {
        switch (lugar) {
        case Lugar::raiz:
            // A second "elementos" key is refused once the list has been read, and any other root
            // key is refused at once.
            if (nombre != "elementos" || listaLeida)
                return false;
            claveDeLista = true;
            return true;
        case Lugar::elemento:
            return claveDeElemento(nombre);
        case Lugar::registro:
            return claveDeCampo(nombre);
        default:
            return false;
        }
    }

    // "tipo" comes first, as the store writes it, so that the record that follows is known.
    bool claveDeElemento(std::string_view nombre) {
        if (nombre == "tipo")
            pendiente = ClaveDeElemento::tipo;
        else if (nombre == "entrada")
            pendiente = ClaveDeElemento::entrada;
        else if (nombre == "grupoDeEntradas")
            pendiente = ClaveDeElemento::grupo;
        else
            return false;
        // A key repeated within one element finds its bit already set. A record key that comes
        // before the value of "tipo" has been read finds tipo empty. Both cases give up.
        const unsigned bit = 1u << static_cast<unsigned>(pendiente);
        if ((clavesVistas & bit) != 0 || (pendiente != ClaveDeElemento::tipo && !tipo))
            return false;
        clavesVistas |= bit;
        return true;
    }

    // The store writes the fields in order: the search starts after the field read last.
    bool claveDeCampo(std::string_view nombre) {
        for (std::size_t paso = 1; paso <= campos.size(); ++paso) {
            // Keys written in order match on the first step, and keys out of order still match
            // within campos.size() steps. For example, with the group's two fields and ultimoCampo
            // 1, "identificador" is found at i = 0.
            const std::size_t i = (ultimoCampo + paso) % campos.size();
            if (campos[i].first == nombre) {
                const unsigned bit = 1u << i;
                if ((camposVistos & bit) != 0)
                    return false;
                camposVistos |= bit;
                // The next string goes into this QString of the record under way.
                destino = campos[i].second;
                ultimoCampo = i;
                return true;
            }
        }
        return false;
    }

    bool texto(std::string_view valor) {
        // Inside a record, a string is a field value. destino is cleared so that only the string
        // right after its key is stored.
        if (lugar == Lugar::registro && destino) {
            *std::exchange(destino, nullptr) = QString::fromUtf8(valor.data(), static_cast<qsizetype>(valor.size()));
            return true;
        }
        // Outside a record, the only string accepted is the value of an element's "tipo", and it
        // must be "entrada" or "grupoDeEntradas".
        if (lugar != Lugar::elemento || std::exchange(pendiente, ClaveDeElemento::ninguna) != ClaveDeElemento::tipo)
            return false;
        if (valor == "entrada")
            tipo = ElementoInicialTipo::entrada;
        else if (valor == "grupoDeEntradas")
            tipo = ElementoInicialTipo::grupoDeEntradas;
        else
            return false;
        return true;
    }

    bool abrirRegistro() {
        // Opens the record object only when the awaited key matches tipo. Its fields then map to
        // the members of a fresh Entrada, built by paraLeer with the icon path, or of a fresh
        // GrupoDeEntradas.
        const ClaveDeElemento c = std::exchange(pendiente, ClaveDeElemento::ninguna);
        camposVistos = 0;
        campos.clear();
        if (c == ClaveDeElemento::entrada && tipo == ElementoInicialTipo::entrada) {
            entrada = Entrada::paraLeer(rutaDeIconos);
            // Each field key points to its member through the pointer to member held in
            // camposDeEntrada.
            for (const CampoDeEntrada& campo : camposDeEntrada)
                campos.emplace_back(campo.clave, &((*entrada).*campo.miembro));
        } else if (c == ClaveDeElemento::grupo && tipo == ElementoInicialTipo::grupoDeEntradas) {
            grupo = std::make_unique<GrupoDeEntradas>();
            campos = {{"identificador", &grupo->identificador}, {"titulo", &grupo->titulo}};
        } else {
            return false;
        }
        // Setting ultimoCampo to the last index makes the first lookup start at index 0.
        ultimoCampo = campos.size() - 1;
        lugar = Lugar::registro;
        return true;
    }

    bool cerrarElemento() {
        // An element whose record was never read, such as one with only "tipo" and null values, is
        // refused.
        if (!registroLeido)
            return false;
        // The finished record moves into its Elemento, which leaves entrada or grupo empty for the
        // next element.
        if (tipo == ElementoInicialTipo::entrada)
            elementos.push_back(std::make_unique<Elemento>(std::move(entrada)));
        else
            elementos.push_back(std::make_unique<Elemento>(std::move(grupo)));
        // The element state is reset so that the next object in the list starts from nothing seen.
        tipo.reset();
        clavesVistas = 0;
        registroLeido = false;
        lugar = Lugar::lista;
        return true;
    }

    // Wipes every text read: the elements, and the record under way.
    void borrar() {
        // Runs on giving up and at destruction. It wipes the finished elements, the half-read
        // record and the gathered key or string.
        for (const auto& elemento : elementos)
            elemento->borrarTextos();
        elementos.clear();
        if (entrada)
            entrada->borrarTextos();
        entrada.reset();
        if (grupo)
            grupo->borrarTextos();
        grupo.reset();
        acumulado.vaciar();
    }

    QString rutaDeIconos;
    Lugar lugar = Lugar::inicio;
    bool claveDeLista = false;
    bool listaLeida = false;
    Acumulador acumulado;

    // The element under way.
    std::optional<ElementoInicialTipo> tipo;
    ClaveDeElemento pendiente = ClaveDeElemento::ninguna;
    unsigned clavesVistas = 0;
    bool registroLeido = false;
    std::shared_ptr<Entrada> entrada;
    std::unique_ptr<GrupoDeEntradas> grupo;

    // The record under way: its fields by key, those read so far, and where the next text goes.
    std::vector<std::pair<std::string_view, QString*>> campos;
    unsigned camposVistos = 0;
    std::size_t ultimoCampo = 0;
    QString* destino = nullptr;

    std::vector<std::unique_ptr<Elemento>> elementos;
};

boost::json::parse_options opciones() {
    boost::json::parse_options o;
    // Nesting deeper than json::profundidadMaxima stops the parser before the handler sees it.
    o.max_depth = json::profundidadMaxima;
    return o;
}

} // namespace

struct LectorDeElementos::Analizador {
    // The parser builds the handler inside itself from the icon path passed on here.
    explicit Analizador(QString ruta) : parser(opciones(), std::move(ruta)) {}
    boost::json::basic_parser<Manejador> parser;
    // Set on the first failure and never cleared, so later pieces are refused without being
    // parsed.
    bool abandonado = false;
};

LectorDeElementos::LectorDeElementos(QString rutaDeDirectorioDeIconos)
    : _analizador(std::make_unique<Analizador>(std::move(rutaDeDirectorioDeIconos))) {}

LectorDeElementos::~LectorDeElementos() {
    // Wipes whatever the handler still holds; after a successful terminar the elements have
    // already been moved out.
    _analizador->parser.handler().borrar();
}

bool LectorDeElementos::leer(std::string_view trozo) {
    Analizador& a = *_analizador;
    if (a.abandonado)
        return false;
    // The general reading ends the text at a NUL byte.
    if (std::memchr(trozo.data(), '\0', trozo.size())) {
        a.abandonado = true;
        return false;
    }
    boost::json::error_code error;
    // Passing true tells the parser that more text follows. write_some stops at the end of the
    // root value, so consuming fewer bytes than given means something follows that value, or the
    // handler stopped the parse.
    const std::size_t leidos = a.parser.write_some(true, trozo.data(), trozo.size(), error);
    a.abandonado = error || leidos < trozo.size();
    return !a.abandonado;
}

std::optional<std::vector<std::unique_ptr<Elemento>>> LectorDeElementos::terminar() {
    Analizador& a = *_analizador;
    if (!a.abandonado) {
        boost::json::error_code error;
        // An empty final write marks the end of input; done() is false when the root value never
        // closed.
        a.parser.write_some(false, "", 0, error);
        a.abandonado = error || !a.parser.done();
    }
    Manejador& m = a.parser.handler();
    if (a.abandonado) {
        // Everything read is wiped before returning nothing, so that the caller can fall back to
        // the general reading.
        m.borrar();
        return std::nullopt;
    }
    // The gathered buffer is wiped before the elements leave, and the elements now belong to the
    // caller.
    m.acumulado.vaciar();
    return std::move(m.elementos);
}
