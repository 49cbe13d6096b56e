/*
 * Builds reproducible test data. entrada derives each entry only from its number n, which seeds a
 * Secuencia, so the same n always yields the same site, password and note. documento serializes
 * entries 0 to cantidad−1 into a JSON object under "elementos". texto repeats that document to a
 * chosen size. bovedaCargada sets the master key, encrypts the document with it into
 * principal.nrvbd, and loads that file as a BaseDeDatos with an icon folder beside it.
 */
#include "datos_bench.h"

#include "servicios/cifrado.h"

#include <QFile>

#include <boost/json.hpp>

#include <array>
#include <stdexcept>

namespace datos_bench {
namespace {

// Titles pick one of these eight names by the first draw of the entry's sequence modulo 8.
const std::array<QString, 8> sitios = {
    QStringLiteral("Banco Andaluz"),   QStringLiteral("Correo Ñandú"),          QStringLiteral("Tienda Müller"),
    QStringLiteral("Foro de Café ☕"),  QStringLiteral("Aerolínea Sol"),         QStringLiteral("Biblioteca Pública"),
    QStringLiteral("Música en línea"), QStringLiteral("Ayuntamiento de Cádiz"),
};

const std::array<QString, 4> notas = {
    QStringLiteral("Pregunta de seguridad: ¿ciudad natal? Respuesta: Málaga. PIN de la tarjeta en el cajón."),
    QStringLiteral("Cuenta compartida con María José; cambiar la contraseña cada año (último cambio: enero)."),
    QStringLiteral("Código de recuperación 4F7Q-ZX2M-8KPL. Teléfono de ayuda 900 123 456, horario 9–18 h."),
    QStringLiteral("Usar sólo desde el portátil del trabajo. Factura electrónica activada → correo personal."),
};

// A small linear congruential generator: same sequence on every machine and run.
class Secuencia {
public:
    // The seed is scaled and offset in 32-bit unsigned arithmetic, which wraps, so each seed
    // starts its own sequence.
    explicit Secuencia(int semilla) : _estado(static_cast<quint32>(semilla) * 2654435761u + 1u) {}
    quint32 siguiente() {
        _estado = _estado * 1664525u + 1013904223u;
        // Shifting right by 8 returns values below 2^24 and discards the state's low bits.
        return _estado >> 8;
    }

private:
    quint32 _estado;
};

QString claveAleatoria(Secuencia& s) {
    // Indexing uses sizeof simbolos − 1 so the terminating NUL is never picked.
    static constexpr char simbolos[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%&*+-=?@";
    QString clave;
    // Every password is 18 characters, one draw per character.
    for (int i = 0; i < 18; ++i)
        clave.append(QLatin1Char(simbolos[s.siguiente() % (sizeof simbolos - 1)]));
    return clave;
}

} // namespace

// The draws run in a fixed order: site, then 18 password characters, then the note. Reordering
// them changes every generated value.
std::shared_ptr<Entrada> entrada(int n, const QString& rutaDeDirectorioDeIconos) {
    Secuencia s(n);
    auto e = std::make_shared<Entrada>(rutaDeDirectorioDeIconos);
    const QString& sitio = sitios[s.siguiente() % sitios.size()];
    const QString numero = QString::number(n);
    e->titulo = sitio + QLatin1Char(' ') + numero;
    e->nombreDeUsuario = QStringLiteral("usuario.") + numero;
    e->clave = claveAleatoria(s);
    e->correoElectronico = QStringLiteral("josé.garcía") + numero + QStringLiteral("@correo.es");
    // A loopback address and the closed port 9: no name is looked up and nothing leaves the machine.
    // 64,000 addresses, so that matching and icons see as many sites.
    e->url = QStringLiteral("http://127.0.%1.%2:9/sitio-%3/acceso").arg(n / 250 % 256).arg(1 + n % 250).arg(numero);
    e->notas = notas[s.siguiente() % notas.size()];
    return e;
}

namespace {

// Goes through UTF-8 bytes so accented text such as "Ñandú" reaches the JSON intact.
boost::json::string utf8(const QString& texto) {
    const QByteArray bytes = texto.toUtf8();
    return boost::json::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

QByteArray documento(int cantidad) {
    boost::json::array lista;
    lista.reserve(static_cast<std::size_t>(cantidad));
    for (int n = 0; n < cantidad; ++n) {
        // The icon folder only sets up the Entrada. None of the serialized fields below carries
        // it.
        const auto e = entrada(n, QStringLiteral("/tmp/icn"));
        lista.push_back(boost::json::object{{"tipo", "entrada"},
                                            {"entrada",
                                             {{"identificador", utf8(e->identificador)},
                                              {"grupo", utf8(e->grupo)},
                                              {"titulo", utf8(e->titulo)},
                                              {"nombreDeUsuario", utf8(e->nombreDeUsuario)},
                                              {"clave", utf8(e->clave)},
                                              {"correoElectronico", utf8(e->correoElectronico)},
                                              {"url", utf8(e->url)},
                                              {"notas", utf8(e->notas)}}},
                                            {"grupoDeEntradas", nullptr}});
    }
    const std::string texto = boost::json::serialize(boost::json::object{{"elementos", std::move(lista)}});
    return QByteArray(texto.data(), static_cast<qsizetype>(texto.size()));
}

// Concatenates copies of the 64-entry document and cuts the result to exactly "bytes". For
// example, a 100-byte request takes one copy and keeps its first 100 bytes.
QString texto(qsizetype bytes) {
    const QByteArray muestra = documento(64);
    QByteArray utf8;
    // The extra muestra.size() covers the last append, which can overshoot the target by up to one
    // sample.
    utf8.reserve(bytes + muestra.size());
    while (utf8.size() < bytes)
        utf8.append(muestra);
    utf8.truncate(bytes);
    // Cutting may split a multi-byte sequence at the end; the replacement keeps the text valid.
    return QString::fromUtf8(utf8);
}

std::unique_ptr<BaseDeDatos> bovedaCargada(const QString& carpeta, int cantidad) {
    // The file is encrypted under this key, and the key stays set afterwards, so the load below
    // sees the same one.
    claveMaestra() = QStringLiteral("una contraseña maestra de prueba");
    const QString ruta = carpeta + QStringLiteral("/principal.nrvbd");
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) ||
        archivo.write(cifrado::cifrarBytes(claveMaestra(), documento(cantidad))) < 0)
        throw std::runtime_error("no se pudo escribir la bóveda");
    // Closing before the load makes sure the written bytes reach the file that BaseDeDatos opens
    // by path.
    archivo.close();
    auto cargada = std::make_unique<BaseDeDatos>(ruta);
    cargada->inicializar(carpeta + QStringLiteral("/icn"));
    return cargada;
}

} // namespace datos_bench
