#include "servicios/generador_de_claves.h"

#include "fallo.h"
#include "servicios/cifrado.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

namespace {

constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "abcdefghijklmnopqrstuvwxyz"
                                      "0123456789"
                                      "!#$%&()*+,-./:;<=>?@[]^_{|}~";
static_assert(alfabeto.size() == 90);
// The largest multiple of the alphabet's size that a byte can hold: bytes from here on would favour the
// first characters, so they are dropped.
constexpr unsigned limiteDeBytes = (UCHAR_MAX + 1) / alfabeto.size() * alfabeto.size();
constexpr int tiposDeCaracter = 4;

int tipoDe(char c) {
    if (c >= 'A' && c <= 'Z')
        return 0;
    if (c >= 'a' && c <= 'z')
        return 1;
    if (c >= '0' && c <= '9')
        return 2;
    return 3;
}

// Hands out the source's bytes one at a time, drawing them in blocks; wipes the block it holds.
class Bytes {
public:
    explicit Bytes(const FuenteDeBytes& fuente) : _fuente(fuente) {}
    ~Bytes() { cifrado::borrar(_bloque.data(), _bloque.size()); }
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
    ~BorradoAlSalir() { cifrado::borrar(_texto); }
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
    if (longitud < tiposDeCaracter)
        throw Fallo(Fallo::Tipo::general,
                    QStringLiteral("[7720583914] Longitud de contraseña insuficiente: %1").arg(longitud));
    Bytes bytes(fuente);
    QString candidato(longitud, QChar());
    const BorradoAlSalir borrado(candidato);
    for (;;) {
        std::array<bool, tiposDeCaracter> presentes{};
        for (QChar& caracter : candidato) {
            unsigned byte = bytes.siguiente();
            while (byte >= limiteDeBytes)
                byte = bytes.siguiente();
            const char c = alfabeto[byte % alfabeto.size()];
            presentes[static_cast<std::size_t>(tipoDe(c))] = true;
            caracter = QLatin1Char(c);
        }
        if (std::all_of(presentes.cbegin(), presentes.cend(), [](bool presente) { return presente; }))
            // A copy in a buffer of its own: the candidate's is wiped.
            return QString(candidato.constData(), candidato.size());
    }
}
