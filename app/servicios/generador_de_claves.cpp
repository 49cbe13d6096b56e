#include "servicios/generador_de_claves.h"

#include "base/fallo.h"
#include "base/memoria.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The four kinds in the alphabet's order: upper-case letters, lower-case letters, digits, symbols.
constexpr std::array<std::string_view, 4> tipos{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz",
                                                "0123456789", "!#$%&()*+,-./:;<=>?@[]^_{|}~"};
static_assert(tipos[0].size() + tipos[1].size() + tipos[2].size() + tipos[3].size() == 90);

// The kinds that "opciones" chooses, as their characters.
std::vector<std::string_view> tiposElegidos(const OpcionesDeClave& opciones) {
    std::vector<std::string_view> elegidos;
    const std::array<bool, 4> marcados{opciones.mayusculas, opciones.minusculas, opciones.digitos, opciones.simbolos};
    for (std::size_t i = 0; i < tipos.size(); ++i)
        if (marcados[i])
            elegidos.push_back(tipos[i]);
    return elegidos;
}

// Hands out the source's bytes one at a time, drawing them in blocks; wipes the block it holds.
class Bytes {
public:
    explicit Bytes(const FuenteDeBytes& fuente) : _fuente(fuente) {}
    ~Bytes() { memoria::borrar(_bloque.data(), _bloque.size()); }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    unsigned char siguiente() {
        if (_usados == _bloque.size()) {
            if (!_fuente(_bloque.data(), _bloque.size()))
                throw Fallo(Fallo::Tipo::general, QStringLiteral("[3906152847] No se obtuvieron bytes aleatorios"));
            _usados = 0;
        }
        return _bloque[_usados++];
    }

private:
    const FuenteDeBytes& _fuente;
    std::array<unsigned char, 64> _bloque{};
    std::size_t _usados = _bloque.size();
};

// Wipes the text it guards when it goes, on a return or a throw alike.
class BorradoAlSalir {
public:
    explicit BorradoAlSalir(QString& texto) : _texto(texto) {}
    ~BorradoAlSalir() { memoria::borrar(_texto); }
    BorradoAlSalir(const BorradoAlSalir&) = delete;
    BorradoAlSalir& operator=(const BorradoAlSalir&) = delete;

private:
    QString& _texto;
};

} // namespace

bool bytesAleatorios(unsigned char* destino, std::size_t cuantos) {
    if (RAND_bytes(destino, static_cast<int>(cuantos)) == 1)
        return true;
    ERR_clear_error();
    return false;
}

QString generarClave(int longitud, const FuenteDeBytes& fuente) {
    OpcionesDeClave opciones;
    opciones.longitud = longitud;
    return generarClave(opciones, fuente);
}

QString generarClave(const OpcionesDeClave& opciones, const FuenteDeBytes& fuente) {
    const std::vector<std::string_view> elegidos = tiposElegidos(opciones);
    if (elegidos.empty())
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[2958301746] Ningún tipo de carácter elegido"));
    const int longitud = opciones.longitud;
    if (longitud < static_cast<int>(elegidos.size()))
        throw Fallo(Fallo::Tipo::general,
                    QStringLiteral("[7720583914] Longitud de contraseña insuficiente: %1").arg(longitud));
    std::string alfabeto;
    std::vector<std::size_t> tipoDe; // the kind of each character of the alphabet, as an index into "elegidos"
    for (std::size_t i = 0; i < elegidos.size(); ++i) {
        alfabeto += elegidos[i];
        tipoDe.insert(tipoDe.end(), elegidos[i].size(), i);
    }
    // Bytes from the largest multiple of the alphabet's size on would favour its first characters.
    const unsigned limiteDeBytes = (UCHAR_MAX + 1) / alfabeto.size() * alfabeto.size();

    Bytes bytes(fuente);
    QString candidato(longitud, QChar());
    const BorradoAlSalir borrado(candidato);
    for (;;) {
        std::vector<bool> presentes(elegidos.size());
        for (QChar& caracter : candidato) {
            unsigned byte = bytes.siguiente();
            while (byte >= limiteDeBytes)
                byte = bytes.siguiente();
            const std::size_t indice = byte % alfabeto.size();
            presentes[tipoDe[indice]] = true;
            caracter = QLatin1Char(alfabeto[indice]);
        }
        if (std::all_of(presentes.cbegin(), presentes.cend(), [](bool presente) { return presente; }))
            // A copy in a buffer of its own: the candidate's is wiped.
            return QString(candidato.constData(), candidato.size());
    }
}

QString generarFrase(const QStringList& palabras, int cuantas, const FuenteDeBytes& fuente) {
    if (palabras.isEmpty() || cuantas < 1)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[4471902635] Frase imposible: %1 palabras de una lista de %2")
                                              .arg(cuantas)
                                              .arg(palabras.size()));
    const auto tamano = static_cast<std::uint64_t>(palabras.size());
    const std::uint64_t limite = (std::uint64_t{1} << 32) / tamano * tamano;
    Bytes bytes(fuente);
    QStringList elegidas;
    while (elegidas.size() < cuantas) {
        std::uint64_t numero = 0;
        for (int i = 0; i < 4; ++i)
            numero = numero << 8 | bytes.siguiente();
        if (numero < limite)
            elegidas.append(palabras[static_cast<qsizetype>(numero % tamano)]);
    }
    return elegidas.join(u'-');
}

double bitsDeEntropia(const OpcionesDeClave& opciones, qsizetype palabrasEnLaLista) {
    if (opciones.modo == OpcionesDeClave::Modo::palabras)
        return palabrasEnLaLista > 0 ? opciones.palabras * std::log2(static_cast<double>(palabrasEnLaLista)) : 0.0;
    const std::vector<std::string_view> elegidos = tiposElegidos(opciones);
    if (elegidos.empty() || opciones.longitud < static_cast<int>(elegidos.size()))
        return 0.0;
    double tamano = 0;
    for (const std::string_view tipo : elegidos)
        tamano += static_cast<double>(tipo.size());
    // The share of all strings over the alphabet that hold every chosen kind, by inclusion-exclusion over the
    // kinds that may be missing.
    double cubren = 0;
    for (unsigned faltan = 0; faltan < (1u << elegidos.size()); ++faltan) {
        double fuera = 0;
        double signo = 1;
        for (std::size_t i = 0; i < elegidos.size(); ++i)
            if (faltan & (1u << i)) {
                fuera += static_cast<double>(elegidos[i].size());
                signo = -signo;
            }
        cubren += signo * std::pow(1.0 - fuera / tamano, opciones.longitud);
    }
    return opciones.longitud * std::log2(tamano) + std::log2(cubren);
}
