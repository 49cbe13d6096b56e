#include "base/fallo.h"
#include "entrada.h"
#include "servicios/cache_de_iconos.h"
#include "servicios/descarga_de_favicon.h"
#include "servicios/icono_entrada.h"
#include "ui/decodificador_de_iconos.h"
#include "ui/dibujo_icono.h"
#include "ui/tema.h"

#include "apoyo.h"
#include "servidor_http_prueba.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QHostAddress>
#include <QImage>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <ostream>

using Estado = IconoEntrada::Estado;
using Respuesta = ServidorHttpPrueba::Respuesta;

void PrintTo(Estado estado, std::ostream* salida) {
    *salida << (estado == Estado::pendiente ? "pendiente" : estado == Estado::imagen ? "imagen" : "llave");
}

namespace {

// A bound for waits that normally end at once; reaching it is a failure, never a pass.
constexpr int esperaMaxima = 20000;

constexpr qint64 ahora = 1'700'000'000'000;
constexpr qint64 treintaDias = 2'592'000'000;
constexpr qint64 unMebibyte = 1024 * 1024;

QString md5(const QString& texto) {
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A clock stopped 999 microseconds after "ahora": a clock that rounds instead of truncating is off by one.
Reloj relojParado() {
    return [] { return ahora * 1000 + 999; };
}

AjustesDeIconos ajustesDePrueba() {
    AjustesDeIconos ajustes;
    ajustes.reloj = relojParado();
    return ajustes;
}

bool esperarFinal(const IconoEntrada& icono) {
    return QTest::qWaitFor([&] { return icono.estado() != Estado::pendiente; }, esperaMaxima);
}

// A chain favicon.ico -> /r1 -> ... -> /rN, each redirect with a body of its own, ending in "cuerpo".
void encadenarRedirecciones(ServidorHttpPrueba& servidor, int pasos, const QByteArray& cuerpo) {
    QByteArray ruta = "/favicon.ico";
    for (int i = 1; i <= pasos; ++i) {
        const QByteArray siguiente = "/r" + QByteArray::number(i);
        servidor.responder(ruta, Respuesta::redireccion(siguiente));
        ruta = siguiente;
    }
    servidor.responder(ruta, Respuesta::con(200, cuerpo));
}

// Host names answered from a table instead of the system, so that no test asks a name server. Each
// question about a name takes its next answer, the last one repeating; a name not in the table has no
// address. Asked on the network thread, read on the test's.
class NombresDePrueba {
public:
    void responder(const QString& nombre, const QList<QList<QHostAddress>>& respuestas) {
        QMutexLocker bloqueo(&_cerrojo);
        _respuestas.insert(nombre, respuestas);
    }

    int preguntas(const QString& nombre) const {
        QMutexLocker bloqueo(&_cerrojo);
        return _preguntas.value(nombre);
    }

    // A resolver that asks "nombres" and answers at once.
    static Resolutor resolutor(const std::shared_ptr<NombresDePrueba>& nombres) {
        return [nombres](const QString& nombre, QObject*, const AvisoDeDirecciones& aviso) {
            aviso(nombres->_responder(nombre));
        };
    }

private:
    QList<QHostAddress> _responder(const QString& nombre) {
        QMutexLocker bloqueo(&_cerrojo);
        const QList<QList<QHostAddress>> respuestas = _respuestas.value(nombre);
        const int vez = _preguntas[nombre]++;
        return respuestas.isEmpty() ? QList<QHostAddress>()
                                    : respuestas.value(std::min<qsizetype>(vez, respuestas.size() - 1));
    }

    mutable QMutex _cerrojo;
    QHash<QString, QList<QList<QHostAddress>>> _respuestas;
    QHash<QString, int> _preguntas;
};

// A cache folder below a fresh temporary folder, not created in advance, a local server and the log.
class IconoEntradaTest : public ::testing::Test {
protected:
    QString carpeta() const { return temporal.path() + QStringLiteral("/datos/icn"); }
    QString imagenDe(const QString& origen) const { return carpeta() + QStringLiteral("/") + md5(origen); }
    QString marcaDe(const QString& origen) const { return imagenDe(origen) + QStringLiteral("f"); }

    // Writes an image and a timestamp for "origen" as a previous run would have left them.
    void sembrarCache(const QString& origen, const std::optional<QByteArray>& imagen,
                      const std::optional<QByteArray>& marca) const {
        if (imagen)
            escribirArchivo(imagenDe(origen), *imagen);
        if (marca)
            escribirArchivo(marcaDe(origen), *marca);
    }

    std::shared_ptr<IconoEntrada> buscar(const QString& url, const AjustesDeIconos& ajustes = ajustesDePrueba()) {
        std::shared_ptr<IconoEntrada> icono = obtenerIconoDesdeURL(carpeta(), url, ajustes);
        EXPECT_TRUE(esperarFinal(*icono)) << url.toStdString();
        return icono;
    }

    // Lets the displays made so far start their lookups, and waits until the workers have joined them.
    void esperarLaPool() const {
        QCoreApplication::sendPostedEvents();
        QThreadPool::globalInstance()->waitForDone();
    }

    QTemporaryDir temporal;
    ServidorHttpPrueba servidor;
    CapturaDeRegistro registro;
};

// --- From the URL to the cache file names ----------------------------------------------------------

struct FilaDeDireccion {
    const char* nombre;
    const char* url;
    const char* origen;
};

class DireccionANombreDeArchivo : public ::testing::TestWithParam<FilaDeDireccion> {};

TEST_P(DireccionANombreDeArchivo, LaUrlSeReduceASuOrigenYElOrigenNombraLosArchivos) {
    const FilaDeDireccion& fila = GetParam();
    const std::optional<QUrl> direccion = icono_entrada::_asegurarURI(QString::fromUtf8(fila.url));
    ASSERT_TRUE(direccion);
    const std::optional<QString> origen = icono_entrada::origenDe(*direccion);
    ASSERT_TRUE(origen);
    EXPECT_EQ(*origen, QString::fromUtf8(fila.origen));

    const auto local = icono_entrada::_obtenerIconoDesdeLocal(QStringLiteral("/no/existe"), *origen, relojParado());
    EXPECT_EQ(local.rutaDeImagen, QStringLiteral("/no/existe/") + md5(QString::fromUtf8(fila.origen)));
    EXPECT_EQ(local.rutaDeMarcaDeTiempo, local.rutaDeImagen + QStringLiteral("f"));
    EXPECT_TRUE(local.descargar);
    EXPECT_FALSE(local.existe);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, DireccionANombreDeArchivo,
    ::testing::Values(FilaDeDireccion{"mayusculas", "HTTPS://EXAMPLE.COM", "https://example.com"},
                      FilaDeDireccion{"blancos_alrededor", " \t example.com \n", "https://example.com"},
                      FilaDeDireccion{"ruta_consulta_fragmento", "example.com/a/b?q=1#f", "https://example.com"},
                      FilaDeDireccion{"usuario", "ana:secreto@example.com/x", "https://example.com"},
                      FilaDeDireccion{"puerto_443_en_https", "https://example.com:443/x", "https://example.com"},
                      FilaDeDireccion{"puerto_80_en_http", "http://example.com:80", "http://example.com"},
                      FilaDeDireccion{"http_en_cualquier_caja", "HtTp://Example.com/", "http://example.com"},
                      FilaDeDireccion{"puerto_80_en_https", "https://example.com:80", "https://example.com:80"},
                      FilaDeDireccion{"puerto_propio", "example.com:8443", "https://example.com:8443"},
                      FilaDeDireccion{"otro_esquema_es_un_servidor", "ftp://x.com", "https://ftp"},
                      FilaDeDireccion{"ipv4_con_puerto", "http://127.0.0.1:8080/favicon", "http://127.0.0.1:8080"},
                      FilaDeDireccion{"ipv6", "[::1]:8443/", "https://[::1]:8443"},
                      FilaDeDireccion{"nombre_internacional", "https://Bücher.de", "https://xn--bcher-kva.de"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The lookup's copies of a URL never hold its user information, wherever the authority ends.
class SinInformacionDeUsuario : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(SinInformacionDeUsuario, SeQuitaSoloDeLaAutoridad) {
    EXPECT_EQ(icono_entrada::_sinInformacionDeUsuario(QString::fromUtf8(GetParam().first)),
              QString::fromUtf8(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(Tabla, SinInformacionDeUsuario,
                         ::testing::Values(std::pair{"https://ana:secreto@example.com/x", "https://example.com/x"},
                                           std::pair{"ana:secreto@example.com", "example.com"},
                                           std::pair{"HTTP://ana@Example.com:8080?q", "HTTP://Example.com:8080?q"},
                                           std::pair{"https://a@b:c@example.com#f", "https://example.com#f"},
                                           std::pair{"https://example.com/a@b", "https://example.com/a@b"},
                                           std::pair{"https://example.com?de=a@b", "https://example.com?de=a@b"},
                                           std::pair{"example.com/ir?a=https://ana:x@otro",
                                                     "example.com/ir?a=https://ana:x@otro"},
                                           std::pair{"", ""}));

TEST(NombreDeArchivo, EsElMd5DelOrigenEnHexadecimalMinuscula) {
    const auto local = icono_entrada::_obtenerIconoDesdeLocal(QStringLiteral("icn"),
                                                              QStringLiteral("https://example.com"), relojParado());
    EXPECT_EQ(local.rutaDeImagen, QStringLiteral("icn/c984d06aafbecf6bc55569f964148ea3"));
    EXPECT_EQ(local.rutaDeMarcaDeTiempo, QStringLiteral("icn/c984d06aafbecf6bc55569f964148ea3f"));
}

struct FilaSinOrigen {
    const char* nombre;
    const char* url;
    bool registraLaUrl; // the URL does not parse, rather than parse without a host
};

class DireccionSinOrigen : public IconoEntradaTest, public ::testing::WithParamInterface<FilaSinOrigen> {};

TEST_P(DireccionSinOrigen, MuestraLaLlaveSinTocarElDisco) {
    const auto icono = buscar(QString::fromUtf8(GetParam().url));
    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_FALSE(QDir(carpeta()).exists());
    if (GetParam().registraLaUrl) {
        ASSERT_EQ(registro.lineas().size(), 1);
        EXPECT_TRUE(registro.lineas().first().startsWith(QStringLiteral("No se pudo asegurar la URL: Error: ")));
    } else {
        EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Tabla, DireccionSinOrigen,
                         ::testing::Values(FilaSinOrigen{"solo_blancos", "   ", false},
                                           FilaSinOrigen{"puerto_sin_servidor", "https://:8080/", false},
                                           FilaSinOrigen{"espacio_en_el_servidor", "mi sitio.com", true},
                                           FilaSinOrigen{"puerto_fuera_de_rango", "example.com:99999", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// --- Fresh and stale cache -----------------------------------------------------------------------------

struct FilaDeFrescura {
    const char* nombre;
    bool imagenPrevia;
    std::optional<QByteArray> marcaPrevia;
    bool descarga;
};

class Frescura : public IconoEntradaTest, public ::testing::WithParamInterface<FilaDeFrescura> {};

TEST_P(Frescura, SoloLoQueFaltaOCaducaSeDescarga) {
    const FilaDeFrescura& fila = GetParam();
    const QString origen = servidor.origen();
    servidor.responder("/favicon.ico", Respuesta::con(200, "nuevo"));
    sembrarCache(origen, fila.imagenPrevia ? std::optional<QByteArray>("viejo") : std::nullopt, fila.marcaPrevia);

    const auto icono = buscar(origen + QStringLiteral("/pagina"));

    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(icono->rutaDeImagen(), imagenDe(origen));
    EXPECT_EQ(servidor.peticiones(), fila.descarga ? 1 : 0);
    EXPECT_EQ(leerArchivo(imagenDe(origen)), fila.descarga ? QByteArray("nuevo") : QByteArray("viejo"));
    EXPECT_EQ(leerArchivo(marcaDe(origen)), fila.descarga ? QByteArray::number(ahora) : *fila.marcaPrevia);
    EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Frescura,
    ::testing::Values(FilaDeFrescura{"de_ahora", true, QByteArray::number(ahora), false},
                      FilaDeFrescura{"de_hace_30_dias_justos", true, QByteArray::number(ahora - treintaDias), false},
                      FilaDeFrescura{"de_hace_30_dias_y_1_ms", true, QByteArray::number(ahora - treintaDias - 1), true},
                      FilaDeFrescura{"del_futuro", true, QByteArray::number(ahora + treintaDias), false},
                      FilaDeFrescura{"marca_no_numerica", true, QByteArray("ayer"), true},
                      FilaDeFrescura{"marca_con_decimales", true, QByteArray("1700000000000.5"), true},
                      FilaDeFrescura{"marca_vacia", true, QByteArray(""), true},
                      FilaDeFrescura{"sin_marca", true, std::nullopt, true},
                      FilaDeFrescura{"sin_imagen_con_marca_reciente", false, QByteArray::number(ahora), true},
                      FilaDeFrescura{"sin_nada", false, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct FilaDeMarcaIlegible {
    const char* nombre;
    void (*estropear)(const QString& rutaDeMarca);
};

void hacerCarpeta(const QString& ruta) {
    QDir().mkpath(ruta);
}

void escribirBytesQueNoSonUtf8(const QString& ruta) {
    escribirArchivo(ruta, QByteArray::fromHex("fffe31373030"));
}

class MarcaIlegible : public IconoEntradaTest, public ::testing::WithParamInterface<FilaDeMarcaIlegible> {};

TEST_P(MarcaIlegible, LaBusquedaFallaYMuestraLaLlave) {
    const QString origen = servidor.origen();
    servidor.responder("/favicon.ico", Respuesta::con(200, "nuevo"));
    sembrarCache(origen, QByteArray("viejo"), std::nullopt);
    GetParam().estropear(marcaDe(origen));

    const auto icono = buscar(origen);

    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_EQ(servidor.peticiones(), 0);
    EXPECT_EQ(leerArchivo(imagenDe(origen)), QByteArray("viejo"));
    ASSERT_EQ(registro.lineas().size(), 1);
    EXPECT_TRUE(registro.lineas().first().startsWith(QStringLiteral("No se pudo obtener el ícono: Error: ")));
}

INSTANTIATE_TEST_SUITE_P(Tabla, MarcaIlegible,
                         ::testing::Values(FilaDeMarcaIlegible{"es_una_carpeta", hacerCarpeta},
                                           FilaDeMarcaIlegible{"no_es_utf8", escribirBytesQueNoSonUtf8}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// --- Fetching ------------------------------------------------------------------------------------------

struct FilaDeDescarga {
    const char* nombre;
    QByteArray cuerpo;
    int redirecciones;
    bool sinLongitud;
};

class DescargaCorrecta : public IconoEntradaTest, public ::testing::WithParamInterface<FilaDeDescarga> {};

TEST_P(DescargaCorrecta, GuardaElCuerpoFinalYLaHoraBajoElOrigenPedido) {
    const FilaDeDescarga& fila = GetParam();
    encadenarRedirecciones(servidor, fila.redirecciones, fila.cuerpo);
    if (fila.sinLongitud)
        servidor.responder("/favicon.ico", Respuesta::cerrandoAlFinal(fila.cuerpo));
    const QString origen = servidor.origen();

    // Upper-case scheme and host, a path, a query and a fragment: the origin is still the server's.
    const auto icono = buscar(origen.toUpper() + QStringLiteral("/Entrar?usuario=ana#arriba"));

    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(icono->rutaDeImagen(), imagenDe(origen));
    EXPECT_EQ(leerArchivo(imagenDe(origen)), fila.cuerpo);
    EXPECT_EQ(leerArchivo(marcaDe(origen)), QByteArray::number(ahora));
    EXPECT_EQ(QDir(carpeta()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Qt's HTTP client may send a redirected GET twice when the 3xx response has a body, so only the
    // start of the chain and its last step are counted.
    const QByteArray rutaFinal = fila.redirecciones ? "/r" + QByteArray::number(fila.redirecciones) : "/favicon.ico";
    EXPECT_GE(servidor.peticiones("/favicon.ico"), 1);
    EXPECT_EQ(servidor.peticiones(rutaFinal), 1);
    EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, DescargaCorrecta,
    ::testing::Values(FilaDeDescarga{"directa", QByteArray("\x00\x00\x01\x00icono", 9), 0, false},
                      FilaDeDescarga{"cinco_redirecciones", "final", 5, false},
                      FilaDeDescarga{"un_mebibyte_anunciado", QByteArray(unMebibyte, 'a'), 0, false},
                      FilaDeDescarga{"un_mebibyte_sin_longitud", QByteArray(unMebibyte, 'b'), 0, true}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct FilaDeFallo {
    const char* nombre;
    // Sets the server up and gives the URL to look up. No host name has an address.
    QString (*preparar)(ServidorHttpPrueba& servidor);
    // The one diagnostic line, whole when it ends in ".", else its start; none when null.
    const char* linea;
    // What counts as public, when not the application's rule.
    EsPublica esPublica = esDireccionPublica;
};

// Only 127.0.0.1 counts as public: the local server plays a site on the internet.
bool soloLocalHostEsPublica(const QHostAddress& direccion) {
    return direccion == QHostAddress(QHostAddress::LocalHost);
}

// Only 127.0.0.2 counts as public: a server there plays a site on the internet, and 127.0.0.1 is the
// user's own machine.
bool solo127002EsPublica(const QHostAddress& direccion) {
    return direccion == QHostAddress(QStringLiteral("127.0.0.2"));
}

const FilaDeFallo fallos[] = {
    {"no_encontrado",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::con(404, "no hay"));
         return s.origen();
     },
     "Favicon no encontrado: Código 404."},
    {"error_del_servidor",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::con(500, "roto"));
         return s.origen();
     },
     "Favicon no encontrado: Código 500."},
    {"cuerpo_vacio",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::con(200));
         return s.origen();
     },
     nullptr},
    {"seis_redirecciones",
     [](ServidorHttpPrueba& s) {
         encadenarRedirecciones(s, 6, "final");
         return s.origen();
     },
     "No se pudo obtener favicon: Error: "},
    {"cuerpo_excesivo_anunciado",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::con(200, QByteArray(unMebibyte + 1, 'x')));
         return s.origen();
     },
     "No se pudo obtener favicon: Error: "},
    {"cuerpo_excesivo_sin_longitud",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::cerrandoAlFinal(QByteArray(unMebibyte + 1, 'x')));
         return s.origen();
     },
     "No se pudo obtener favicon: Error: "},
    {"silencio",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::muda());
         return s.origen();
     },
     "No se pudo obtener favicon: Error: "},
    {"gzip_roto",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::gzipRoto());
         return s.origen();
     },
     "No se pudo obtener favicon: Error: "},
    {"redireccion_a_un_archivo",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::redireccion("file:///etc/passwd"));
         return s.origen();
     },
     "No se pudo obtener favicon: Error: "},
    // Were the redirect followed, the line would tell of a refused connection instead.
    {"redireccion_de_publica_a_local",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico",
                     Respuesta::redireccion("http://127.0.0.2:" + QByteArray::number(s.puerto()) + "/favicon.ico"));
         return s.origen();
     },
     "No se pudo obtener favicon: Error: Redirección de una dirección pública", soloLocalHostEsPublica},
    {"nombre_sin_direcciones", [](ServidorHttpPrueba&) { return QStringLiteral("http://nadie.invalid:9"); },
     "No se pudo obtener favicon: Error: El servidor nadie.invalid"},
    {"goteo_sin_fin",
     [](ServidorHttpPrueba& s) {
         s.responder("/favicon.ico", Respuesta::goteo(50));
         return s.origen();
     },
     "No se pudo obtener favicon: Error: La descarga no terminó"},
    {"conexion_rechazada",
     [](ServidorHttpPrueba&) {
         QTcpServer cerrado;
         cerrado.listen(QHostAddress::LocalHost);
         return QStringLiteral("http://127.0.0.1:%1").arg(cerrado.serverPort());
     },
     "No se pudo obtener favicon: Error: "},
};

class DescargaFallida : public IconoEntradaTest, public ::testing::WithParamInterface<std::tuple<FilaDeFallo, bool>> {};

TEST_P(DescargaFallida, NoEscribeNadaYMuestraLaImagenViejaOLaLlave) {
    const auto& [fila, conImagenVieja] = GetParam();
    const QString url = fila.preparar(servidor);
    const QString origen = *icono_entrada::origenDe(QUrl(url));
    const QByteArray marcaVieja = QByteArray::number(ahora - treintaDias - 1);
    if (conImagenVieja)
        sembrarCache(origen, QByteArray("viejo"), marcaVieja);
    AjustesDeIconos ajustes = ajustesDePrueba();
    ajustes.silencioMaximo = std::chrono::milliseconds(300);
    ajustes.duracionMaxima = std::chrono::milliseconds(1500);
    ajustes.esPublica = fila.esPublica;
    ajustes.resolutor = NombresDePrueba::resolutor(std::make_shared<NombresDePrueba>());

    const auto icono = buscar(url, ajustes);

    if (conImagenVieja) {
        EXPECT_EQ(icono->estado(), Estado::imagen);
        EXPECT_EQ(icono->rutaDeImagen(), imagenDe(origen));
        EXPECT_EQ(leerArchivo(imagenDe(origen)), QByteArray("viejo"));
        EXPECT_EQ(leerArchivo(marcaDe(origen)), marcaVieja);
        EXPECT_EQ(QDir(carpeta()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    } else {
        EXPECT_EQ(icono->estado(), Estado::llave);
        EXPECT_FALSE(QDir(carpeta()).exists());
    }
    const QStringList lineas = registro.lineas();
    if (!fila.linea) {
        EXPECT_TRUE(lineas.isEmpty()) << lineas.join('\n').toStdString();
        return;
    }
    ASSERT_EQ(lineas.size(), 1) << lineas.join('\n').toStdString();
    const QString esperada = QString::fromUtf8(fila.linea);
    if (esperada.endsWith('.'))
        EXPECT_EQ(lineas.first(), esperada);
    else
        EXPECT_TRUE(lineas.first().startsWith(esperada) && lineas.first().size() > esperada.size())
            << lineas.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tabla, DescargaFallida, ::testing::Combine(::testing::ValuesIn(fallos), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).nombre) +
                                    (std::get<1>(info.param) ? "_con_imagen_vieja" : "_sin_imagen");
                         });

TEST_F(IconoEntradaTest, UnCuerpoSinFinSeCortaSinAcumularMemoria) {
    servidor.responder("/favicon.ico", Respuesta::sinFin());
    const PicoDeMemoria memoria;

    const auto icono = buscar(servidor.origen());

    EXPECT_LT(memoria.crecimiento(), 16 * unMebibyte);
    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_FALSE(QDir(carpeta()).exists());
    ASSERT_EQ(registro.lineas().size(), 1);
    EXPECT_TRUE(registro.lineas().first().startsWith(QStringLiteral("No se pudo obtener favicon: Error: La respuesta")))
        << registro.lineas().first().toStdString();
}

TEST_F(IconoEntradaTest, UnaRedireccionEntreDireccionesPublicasSeSigue) {
    encadenarRedirecciones(servidor, 2, "final");
    AjustesDeIconos ajustes = ajustesDePrueba();
    ajustes.esPublica = [](const QHostAddress&) { return true; };

    const auto icono = buscar(servidor.origen(), ajustes);

    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(leerArchivo(imagenDe(servidor.origen())), QByteArray("final"));
    EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();
}

// A public site that sends the fetch to a name of the user's own machine: the name is resolved and
// the redirect refused before any connection is made to it.
TEST_F(IconoEntradaTest, UnaRedireccionHaciaUnNombreLocalSeRechazaSinConectar) {
    ServidorHttpPrueba publico(QHostAddress(QStringLiteral("127.0.0.2")));
    publico.responder("/favicon.ico", Respuesta::redireccion("http://localhost:" +
                                                             QByteArray::number(servidor.puerto()) + "/favicon.ico"));
    servidor.responder("/favicon.ico", Respuesta::con(200, "interno"));
    AjustesDeIconos ajustes = ajustesDePrueba();
    // Whichever addresses the system gives "localhost", only the site's counts as public.
    ajustes.esPublica = solo127002EsPublica;

    const auto icono = buscar(publico.origen(), ajustes);

    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_EQ(publico.peticiones(), 1);
    EXPECT_EQ(servidor.peticiones(), 0);
    EXPECT_FALSE(QDir(carpeta()).exists());
    ASSERT_EQ(registro.lineas().size(), 1);
    EXPECT_EQ(registro.lineas().first(),
              QStringLiteral("No se pudo obtener favicon: Error: Redirección de una dirección pública a la red local"));
}

// Ten sites that hold their answer: six requests go out, and each one that ends lets the next waiting
// one go, in the order the lookups were made.
TEST_F(IconoEntradaTest, SeisDescargasALaVezYLasDemasEsperanEnOrden) {
    std::vector<std::unique_ptr<ServidorHttpPrueba>> sitios;
    std::vector<std::shared_ptr<IconoEntrada>> iconos;
    for (int i = 0; i < 10; ++i) {
        sitios.push_back(std::make_unique<ServidorHttpPrueba>());
        sitios.back()->responder("/favicon.ico", Respuesta::muda());
        iconos.push_back(obtenerIconoDesdeURL(carpeta(), sitios.back()->origen(), ajustesDePrueba()));
    }
    const auto enviadas = [&] {
        int total = 0;
        for (const auto& sitio : sitios)
            total += sitio->peticiones();
        return total;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return enviadas() == icono_entrada::descargasALaVez; }, esperaMaxima));
    for (int i = 0; i < icono_entrada::descargasALaVez; ++i)
        EXPECT_EQ(sitios[i]->peticiones(), 1) << i;

    sitios[2]->responder("/favicon.ico", Respuesta::con(200, "icono"));
    sitios[2]->soltarRetenidas();
    ASSERT_TRUE(esperarFinal(*iconos[2]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sitios[6]->peticiones() == 1; }, esperaMaxima));
    EXPECT_EQ(enviadas(), icono_entrada::descargasALaVez + 1);

    for (const auto& sitio : sitios) {
        sitio->responder("/favicon.ico", Respuesta::con(200, "icono"));
        sitio->soltarRetenidas();
    }
    for (std::size_t i = 0; i < iconos.size(); ++i) {
        ASSERT_TRUE(esperarFinal(*iconos[i]));
        EXPECT_EQ(iconos[i]->estado(), Estado::imagen) << i;
        EXPECT_EQ(sitios[i]->peticiones(), 1) << i;
    }
}

// A password typed into a URL never reaches the log, whichever step writes the line.
struct FilaDeCredenciales {
    const char* nombre;
    // Sets the server up and gives the URL as typed.
    QString (*preparar)(ServidorHttpPrueba& servidor);
};

class CredencialesEnLaUrl : public IconoEntradaTest, public ::testing::WithParamInterface<FilaDeCredenciales> {};

TEST_P(CredencialesEnLaUrl, LaClaveNoApareceEnElRegistro) {
    buscar(GetParam().preparar(servidor));
    ASSERT_FALSE(registro.lineas().isEmpty());
    for (const QString& linea : registro.lineas()) {
        EXPECT_FALSE(linea.contains(QStringLiteral("secreto"), Qt::CaseInsensitive)) << linea.toStdString();
        EXPECT_FALSE(linea.contains(QStringLiteral("ana:"), Qt::CaseInsensitive)) << linea.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, CredencialesEnLaUrl,
    ::testing::Values(
        FilaDeCredenciales{"clave_con_blanco",
                           [](ServidorHttpPrueba&) { return QStringLiteral("http://ana:mi secreto@127.0.0.1:9/x"); }},
        FilaDeCredenciales{"clave_con_caracter_prohibido",
                           [](ServidorHttpPrueba&) { return QStringLiteral("http://ana:secreto{}@127.0.0.1:9/x"); }},
        FilaDeCredenciales{
            "servidor_mal_escrito",
            [](ServidorHttpPrueba&) { return QStringLiteral("https://ana:secreto@mi banco.example/x"); }},
        FilaDeCredenciales{"descarga_no_encontrada",
                           [](ServidorHttpPrueba& s) {
                               return s.origen().replace(QStringLiteral("://"), QStringLiteral("://ana:secreto@"));
                           }},
        FilaDeCredenciales{"redireccion_con_credenciales_que_falla",
                           [](ServidorHttpPrueba& s) {
                               QTcpServer cerrado;
                               cerrado.listen(QHostAddress::LocalHost);
                               s.responder("/favicon.ico",
                                           Respuesta::redireccion("http://ana:secreto@127.0.0.1:" +
                                                                  QByteArray::number(cerrado.serverPort()) + "/x"));
                               return s.origen();
                           }},
        FilaDeCredenciales{"redireccion_con_credenciales_a_gzip_roto",
                           [](ServidorHttpPrueba& s) {
                               s.responder("/favicon.ico",
                                           Respuesta::redireccion("http://ana:secreto@127.0.0.1:" +
                                                                  QByteArray::number(s.puerto()) + "/roto"));
                               s.responder("/roto", Respuesta::gzipRoto());
                               return s.origen();
                           }}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct FilaDePublica {
    const char* direccion;
    bool publica;
};

class DireccionPublica : public ::testing::TestWithParam<FilaDePublica> {};

TEST_P(DireccionPublica, SoloLaRedPropiaNoEsPublica) {
    const QHostAddress direccion(QString::fromLatin1(GetParam().direccion));
    ASSERT_FALSE(direccion.isNull());
    EXPECT_EQ(esDireccionPublica(direccion), GetParam().publica) << GetParam().direccion;
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, DireccionPublica,
    ::testing::Values(
        // Loopback, private, link-local and unspecified, each edge of a range beside its public neighbour.
        FilaDePublica{"127.0.0.1", false}, FilaDePublica{"127.255.3.4", false}, FilaDePublica{"::1", false},
        FilaDePublica{"::ffff:127.0.0.1", false}, FilaDePublica{"10.1.2.3", false}, FilaDePublica{"172.16.0.1", false},
        FilaDePublica{"172.31.255.255", false}, FilaDePublica{"172.32.0.1", true},
        FilaDePublica{"172.15.255.255", true}, FilaDePublica{"192.168.1.1", false}, FilaDePublica{"192.169.0.1", true},
        FilaDePublica{"169.254.169.254", false}, FilaDePublica{"0.0.0.0", false}, FilaDePublica{"::", false},
        FilaDePublica{"fc00::1", false}, FilaDePublica{"fd12:3456::1", false}, FilaDePublica{"fe80::1", false},
        FilaDePublica{"febf::1", false},
        // Carrier-grade NAT and mesh VPNs.
        FilaDePublica{"100.64.0.0", false}, FilaDePublica{"100.100.100.100", false},
        FilaDePublica{"100.127.255.255", false}, FilaDePublica{"100.63.255.255", true},
        FilaDePublica{"100.128.0.0", true},
        // Benchmarking.
        FilaDePublica{"198.18.0.1", false}, FilaDePublica{"198.19.255.255", false},
        FilaDePublica{"198.17.255.255", true}, FilaDePublica{"198.20.0.0", true},
        // Site-local.
        FilaDePublica{"fec0::1", false}, FilaDePublica{"feff:ffff::1", false},
        // NAT64 judged by the IPv4 address it carries; the local-use prefix never public.
        FilaDePublica{"64:ff9b::7f00:1", false}, FilaDePublica{"64:ff9b::10.0.0.1", false},
        FilaDePublica{"64:ff9b::192.168.0.1", false}, FilaDePublica{"64:ff9b::100.64.0.1", false},
        FilaDePublica{"64:ff9b::93.184.216.34", true}, FilaDePublica{"64:ff9b:1::93.184.216.34", false},
        // IPv4-translated, judged by its IPv4 address.
        FilaDePublica{"::ffff:0:127.0.0.1", false}, FilaDePublica{"::ffff:0:192.168.1.1", false},
        FilaDePublica{"::ffff:0:93.184.216.34", true},
        // IPv4-compatible: never public, whatever it carries.
        FilaDePublica{"::127.0.0.1", false}, FilaDePublica{"::10.0.0.1", false},
        FilaDePublica{"::93.184.216.34", false},
        // IPv4-mapped and 6to4, judged by their IPv4 address.
        FilaDePublica{"::ffff:10.0.0.1", false}, FilaDePublica{"::ffff:93.184.216.34", true},
        FilaDePublica{"2002:7f00:1::1", false}, FilaDePublica{"2002:c0a8:101::1", false},
        FilaDePublica{"2002:5db8:d822::1", true},
        // Public.
        FilaDePublica{"93.184.216.34", true}, FilaDePublica{"11.0.0.1", true}, FilaDePublica{"8.8.8.8", true},
        FilaDePublica{"1.1.1.1", true}, FilaDePublica{"2606:4700::1111", true},
        FilaDePublica{"2001:4860:4860::8888", true}));

// A server's TLS configuration: a new key and a certificate signed by itself for "tipo":"nombre" (a
// subject alternative name such as IP:127.0.0.1 or DNS:sitio.test), made by the openssl command in
// "carpeta". Nothing when there is no TLS backend or no such command.
std::optional<QSslConfiguration> configuracionTls(const QTemporaryDir& carpeta, const QString& tipo,
                                                  const QString& nombre) {
    if (!QSslSocket::supportsSsl())
        return std::nullopt;
    const QString clave = carpeta.filePath(QStringLiteral("clave.pem"));
    const QString certificado = carpeta.filePath(QStringLiteral("certificado.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   clave, "-out", certificado, "-days", "1", "-subj", "/CN=" + nombre, "-addext",
                   "subjectAltName=" + tipo + ":" + nombre});
    if (!openssl.waitForFinished(esperaMaxima) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return std::nullopt;
    QSslConfiguration configuracion = QSslConfiguration::defaultConfiguration();
    configuracion.setLocalCertificate(QSslCertificate(leerArchivo(certificado)));
    configuracion.setPrivateKey(QSslKey(leerArchivo(clave), QSsl::Ec));
    return configuracion;
}

TEST_F(IconoEntradaTest, CertificadoNoConfiableEsUnaDescargaFallida) {
    const std::optional<QSslConfiguration> configuracion =
        configuracionTls(temporal, QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
    if (!configuracion)
        GTEST_SKIP() << "no TLS backend or no openssl command";
    QSslServer servidorTls;
    servidorTls.setSslConfiguration(*configuracion);
    int saludos = 0;
    QObject::connect(&servidorTls, &QSslServer::startedEncryptionHandshake, [&] { ++saludos; });
    ASSERT_TRUE(servidorTls.listen(QHostAddress::LocalHost));

    const auto icono = buscar(QStringLiteral("https://127.0.0.1:%1").arg(servidorTls.serverPort()));

    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_GE(saludos, 1);
    EXPECT_FALSE(QDir(carpeta()).exists());
    ASSERT_EQ(registro.lineas().size(), 1);
    EXPECT_TRUE(registro.lineas().first().startsWith(QStringLiteral("No se pudo obtener favicon: Error: SSL")))
        << registro.lineas().first().toStdString();
}

// --- Names and the addresses they lead to ---------------------------------------------------------------

QString rechazoDeRedireccion() {
    return QStringLiteral("No se pudo obtener favicon: Error: Redirección de una dirección pública a la red local");
}

// Settings whose host names "nombres" answers and whose addresses "esPublica" judges.
AjustesDeIconos ajustesConNombres(const std::shared_ptr<NombresDePrueba>& nombres,
                                  EsPublica esPublica = esDireccionPublica) {
    AjustesDeIconos ajustes = ajustesDePrueba();
    ajustes.resolutor = NombresDePrueba::resolutor(nombres);
    ajustes.esPublica = esPublica;
    return ajustes;
}

// "texto", a colon and the port.
QByteArray conPuerto(const char* texto, quint16 puerto) {
    return QByteArray(texto) + ':' + QByteArray::number(puerto);
}

struct FilaDeSitioConNombre {
    const char* nombre;
    const char* direccion;
};

class SitioConNombre : public IconoEntradaTest, public ::testing::WithParamInterface<FilaDeSitioConNombre> {};

// The request goes to the address the name gave, at the URL's port, and the server still reads the
// site's name, in the first request and after a relative redirect.
TEST_P(SitioConNombre, SeConectaALaDireccionYNombraElSitio) {
    const QHostAddress direccion(QString::fromLatin1(GetParam().direccion));
    if (QTcpServer prueba; !prueba.listen(direccion))
        GTEST_SKIP() << "cannot listen on " << GetParam().direccion;
    ServidorHttpPrueba sitio(direccion);
    encadenarRedirecciones(sitio, 1, "icono");
    auto nombres = std::make_shared<NombresDePrueba>();
    nombres->responder(QStringLiteral("sitio.test"), {{direccion}});
    const QString origen = QStringLiteral("http://sitio.test:%1").arg(sitio.puerto());

    const auto icono = buscar(origen + QStringLiteral("/entrar"), ajustesConNombres(nombres));

    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(leerArchivo(imagenDe(origen)), QByteArray("icono"));
    EXPECT_EQ(sitio.cabecera("Host"), conPuerto("sitio.test", sitio.puerto()));
    EXPECT_EQ(sitio.cabecera("Host", "/r1"), conPuerto("sitio.test", sitio.puerto()));
    EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tabla, SitioConNombre,
                         ::testing::Values(FilaDeSitioConNombre{"ipv4", "127.0.0.1"},
                                           FilaDeSitioConNombre{"ipv6", "::1"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

class OrigenConRespuestaMixta : public IconoEntradaTest, public ::testing::WithParamInterface<bool> {};

// The site's name answers a public address and one of the user's own network, in either order. The
// site is reached, and judged, at the public one, so its redirect into the user's network is refused.
TEST_P(OrigenConRespuestaMixta, SeJuzgaPorLaDireccionPublicaYNoEntraEnLaRedLocal) {
    const QHostAddress publica(QHostAddress::LocalHost);
    const QHostAddress local(QStringLiteral("127.0.0.2"));
    ServidorHttpPrueba interno(local);
    interno.responder("/favicon.ico", Respuesta::con(200, "interno"));
    servidor.responder("/favicon.ico", Respuesta::redireccion(interno.origen().toLatin1() + "/favicon.ico"));
    auto nombres = std::make_shared<NombresDePrueba>();
    nombres->responder(QStringLiteral("sitio.test"),
                       {GetParam() ? QList<QHostAddress>{local, publica} : QList<QHostAddress>{publica, local}});

    const auto icono = buscar(QStringLiteral("http://sitio.test:%1").arg(servidor.puerto()),
                              ajustesConNombres(nombres, soloLocalHostEsPublica));

    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_GE(servidor.peticiones(), 1);
    EXPECT_EQ(servidor.cabecera("Host"), conPuerto("sitio.test", servidor.puerto()));
    EXPECT_EQ(interno.peticiones(), 0);
    EXPECT_FALSE(QDir(carpeta()).exists());
    EXPECT_EQ(registro.lineas(), QStringList{rechazoDeRedireccion()});
}

INSTANTIATE_TEST_SUITE_P(Orden, OrigenConRespuestaMixta, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "la_local_primero" : "la_publica_primero");
});

struct FilaDeDestino {
    const char* nombre;
    std::vector<const char*> direcciones; // what the redirect's host name answers
    bool seSigue;
};

class DestinoDeRedireccion : public IconoEntradaTest, public ::testing::WithParamInterface<FilaDeDestino> {};

// A public site redirects to a name, looked up once. The redirect is followed only to a public address
// of its answer; nothing listens at 127.0.0.2, so a request sent there would fail another way.
TEST_P(DestinoDeRedireccion, SoloSeSigueHaciaUnaDireccionPublicaComprobada) {
    const FilaDeDestino& fila = GetParam();
    servidor.responder("/favicon.ico",
                       Respuesta::redireccion(conPuerto("http://destino.test", servidor.puerto()) + "/final"));
    servidor.responder("/final", Respuesta::con(200, "final"));
    QList<QHostAddress> direcciones;
    for (const char* direccion : fila.direcciones)
        direcciones.append(QHostAddress(QString::fromLatin1(direccion)));
    auto nombres = std::make_shared<NombresDePrueba>();
    nombres->responder(QStringLiteral("destino.test"), {direcciones});

    const auto icono = buscar(servidor.origen(), ajustesConNombres(nombres, soloLocalHostEsPublica));

    EXPECT_EQ(nombres->preguntas(QStringLiteral("destino.test")), 1);
    if (fila.seSigue) {
        EXPECT_EQ(icono->estado(), Estado::imagen);
        EXPECT_EQ(leerArchivo(imagenDe(servidor.origen())), QByteArray("final"));
        EXPECT_EQ(servidor.cabecera("Host", "/final"), conPuerto("destino.test", servidor.puerto()));
        EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();
    } else {
        EXPECT_EQ(icono->estado(), Estado::llave);
        EXPECT_EQ(servidor.peticiones("/final"), 0);
        EXPECT_EQ(registro.lineas(), QStringList{rechazoDeRedireccion()});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, DestinoDeRedireccion,
    ::testing::Values(FilaDeDestino{"publica", {"127.0.0.1"}, true},
                      FilaDeDestino{"mixta_con_la_local_primero", {"127.0.0.2", "127.0.0.1"}, true},
                      FilaDeDestino{"local", {"127.0.0.2"}, false}, FilaDeDestino{"sin_direcciones", {}, false}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The redirect's name answers nothing when it is checked and the user's machine when asked again. It
// is asked once: the redirect is refused and the machine never sees a request.
TEST_F(IconoEntradaTest, UnNombreSinDireccionesAlComprobarloNoSeVuelveAPreguntar) {
    ServidorHttpPrueba publico(QHostAddress(QStringLiteral("127.0.0.2")));
    publico.responder("/favicon.ico",
                      Respuesta::redireccion(conPuerto("http://interno.test", servidor.puerto()) + "/favicon.ico"));
    servidor.responder("/favicon.ico", Respuesta::con(200, "interno"));
    auto nombres = std::make_shared<NombresDePrueba>();
    nombres->responder(QStringLiteral("interno.test"), {{}, {QHostAddress(QHostAddress::LocalHost)}});

    const auto icono = buscar(publico.origen(), ajustesConNombres(nombres, solo127002EsPublica));

    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_GE(publico.peticiones(), 1);
    EXPECT_EQ(servidor.peticiones(), 0);
    EXPECT_EQ(nombres->preguntas(QStringLiteral("interno.test")), 1);
    EXPECT_EQ(registro.lineas(), QStringList{rechazoDeRedireccion()});
}

// Trusts "certificado" as an authority during its lifetime, through the process's default TLS settings.
class ConfianzaEn {
public:
    explicit ConfianzaEn(const QSslCertificate& certificado) : _anterior(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration configuracion = _anterior;
        configuracion.addCaCertificate(certificado);
        QSslConfiguration::setDefaultConfiguration(configuracion);
    }
    ~ConfianzaEn() { QSslConfiguration::setDefaultConfiguration(_anterior); }
    ConfianzaEn(const ConfianzaEn&) = delete;
    ConfianzaEn& operator=(const ConfianzaEn&) = delete;

private:
    QSslConfiguration _anterior;
};

// The request goes to the address, yet TLS checks the certificate against the site's name: the site
// is trusted by its name, and the same server reached by its bare address is not.
TEST_F(IconoEntradaTest, ElCertificadoSeCompruebaConElNombreDelSitio) {
    const std::optional<QSslConfiguration> configuracion =
        configuracionTls(temporal, QStringLiteral("DNS"), QStringLiteral("sitio.test"));
    if (!configuracion)
        GTEST_SKIP() << "no TLS backend or no openssl command";
    const ConfianzaEn confianza(configuracion->localCertificate());
    ServidorHttpPrueba sitio(QHostAddress(QHostAddress::LocalHost), configuracion);
    sitio.responder("/favicon.ico", Respuesta::con(200, "icono"));
    auto nombres = std::make_shared<NombresDePrueba>();
    nombres->responder(QStringLiteral("sitio.test"), {{QHostAddress(QHostAddress::LocalHost)}});
    const QString porNombre = QStringLiteral("https://sitio.test:%1").arg(sitio.puerto());

    const auto icono = buscar(porNombre, ajustesConNombres(nombres));

    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(leerArchivo(imagenDe(porNombre)), QByteArray("icono"));
    EXPECT_EQ(sitio.cabecera("Host"), conPuerto("sitio.test", sitio.puerto()));
    EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();

    const auto porDireccion = buscar(sitio.origen(), ajustesConNombres(nombres));

    EXPECT_EQ(porDireccion->estado(), Estado::llave);
    EXPECT_EQ(sitio.peticiones(), 1);
    ASSERT_EQ(registro.lineas().size(), 1);
    EXPECT_TRUE(registro.lineas().first().startsWith(QStringLiteral("No se pudo obtener favicon: Error: SSL")))
        << registro.lineas().first().toStdString();
}

// Displays made together, with settings that differ only in their resolvers, each look their site up
// with their own.
TEST_F(IconoEntradaTest, CadaPresentacionDeUnLotePreguntaASuResolutor) {
    ServidorHttpPrueba otro;
    servidor.responder("/favicon.ico", Respuesta::con(200, "uno"));
    otro.responder("/favicon.ico", Respuesta::con(200, "otro"));
    auto nombresDeUno = std::make_shared<NombresDePrueba>();
    nombresDeUno->responder(QStringLiteral("uno.test"), {{QHostAddress(QHostAddress::LocalHost)}});
    auto nombresDeOtro = std::make_shared<NombresDePrueba>();
    nombresDeOtro->responder(QStringLiteral("otro.test"), {{QHostAddress(QHostAddress::LocalHost)}});
    // The system's clock is a plain function: only the resolvers tell the settings apart.
    AjustesDeIconos ajustesDeUno;
    ajustesDeUno.resolutor = NombresDePrueba::resolutor(nombresDeUno);
    AjustesDeIconos ajustesDeOtro;
    ajustesDeOtro.resolutor = NombresDePrueba::resolutor(nombresDeOtro);

    const auto uno =
        obtenerIconoDesdeURL(carpeta(), QStringLiteral("http://uno.test:%1").arg(servidor.puerto()), ajustesDeUno);
    const auto dos =
        obtenerIconoDesdeURL(carpeta(), QStringLiteral("http://otro.test:%1").arg(otro.puerto()), ajustesDeOtro);

    ASSERT_TRUE(esperarFinal(*uno));
    ASSERT_TRUE(esperarFinal(*dos));
    ASSERT_EQ(uno->estado(), Estado::imagen);
    ASSERT_EQ(dos->estado(), Estado::imagen);
    EXPECT_EQ(leerArchivo(uno->rutaDeImagen()), QByteArray("uno"));
    EXPECT_EQ(leerArchivo(dos->rutaDeImagen()), QByteArray("otro"));
    EXPECT_TRUE(registro.lineas().isEmpty()) << registro.lineas().join('\n').toStdString();
}

// --- Saving ---------------------------------------------------------------------------------------------

struct FilaDeGuardado {
    const char* nombre;
    int falla;              // 1: the image write fails; 2: the timestamp write fails
    QByteArray imagenFinal; // what the image file holds afterwards
};

class GuardadoFallido : public IconoEntradaTest, public ::testing::WithParamInterface<FilaDeGuardado> {};

TEST_P(GuardadoFallido, LaImagenVaPrimeroYLaMarcaViejaQueda) {
    const QString origen = servidor.origen();
    const QByteArray marcaVieja = QByteArray::number(ahora - treintaDias - 1);
    sembrarCache(origen, QByteArray("viejo"), marcaVieja);
    servidor.responder("/favicon.ico", Respuesta::con(200, "nuevo"));
    // The n-th atomic file replacement fails just before its rename.
    auto disco = std::make_shared<SistemaDeArchivosConFallos>();
    disco->interrumpir(SistemaDeArchivosConFallos::Llamada::renombrar, QStringLiteral("disco lleno"), GetParam().falla);
    AjustesDeIconos ajustes = ajustesDePrueba();
    ajustes.sistemaDeArchivos = disco;

    const auto icono = buscar(origen, ajustes);

    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(leerArchivo(imagenDe(origen)), GetParam().imagenFinal);
    EXPECT_EQ(leerArchivo(marcaDe(origen)), marcaVieja);
    EXPECT_EQ(registro.lineas(), QStringList{QStringLiteral("No se pudo guardar el ícono en local: disco lleno")});
}

INSTANTIATE_TEST_SUITE_P(Tabla, GuardadoFallido,
                         ::testing::Values(FilaDeGuardado{"falla_la_imagen", 1, "viejo"},
                                           FilaDeGuardado{"falla_la_marca", 2, "nuevo"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(IconoEntradaTest, CarpetaQueNoSePuedeCrearDaLaLlave) {
    escribirArchivo(temporal.filePath(QStringLiteral("datos")), "un archivo donde iría la carpeta");
    servidor.responder("/favicon.ico", Respuesta::con(200, "nuevo"));

    const auto icono = buscar(servidor.origen());

    EXPECT_EQ(icono->estado(), Estado::llave);
    EXPECT_EQ(servidor.peticiones(), 1);
    ASSERT_EQ(registro.lineas().size(), 1);
    EXPECT_TRUE(registro.lineas().first().startsWith(QStringLiteral("No se pudo guardar el ícono en local: ")));
}

// --- Concurrency ----------------------------------------------------------------------------------------

TEST_F(IconoEntradaTest, LasEntradasDeUnOrigenCompartenUnaDescarga) {
    servidor.responder("/favicon.ico", Respuesta::muda());
    std::vector<std::shared_ptr<IconoEntrada>> iconos;
    for (int i = 0; i < 20; ++i)
        iconos.push_back(
            obtenerIconoDesdeURL(carpeta(), servidor.origen() + QStringLiteral("/p%1").arg(i), ajustesDePrueba()));
    // Every lookup has read the empty cache and, if it were not shared, sent its own request.
    esperarLaPool();
    ASSERT_TRUE(QTest::qWaitFor([&] { return servidor.peticiones() >= 1; }, esperaMaxima));

    servidor.responder("/favicon.ico", Respuesta::con(200, "icono"));
    servidor.soltarRetenidas();

    for (const auto& icono : iconos) {
        ASSERT_TRUE(esperarFinal(*icono));
        EXPECT_EQ(icono->estado(), Estado::imagen);
        EXPECT_EQ(icono->rutaDeImagen(), imagenDe(servidor.origen()));
    }
    EXPECT_EQ(servidor.peticiones(), 1);
}

// The client is shared, but no connection outlives its fetch: the server sees each one closed.
TEST_F(IconoEntradaTest, CadaConexionSeCierraAlTerminarSuDescarga) {
    encadenarRedirecciones(servidor, 2, "icono");
    ServidorHttpPrueba otro;
    otro.responder("/favicon.ico", Respuesta::con(404));

    const auto icono = buscar(servidor.origen());
    const auto sinIcono = buscar(otro.origen());

    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(sinIcono->estado(), Estado::llave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return servidor.conexionesAbiertas() == 0 && otro.conexionesAbiertas() == 0; },
                                esperaMaxima));
}

TEST_F(IconoEntradaTest, UnServidorMudoSoloRetrasaSuOrigen) {
    ServidorHttpPrueba otro;
    otro.responder("/favicon.ico", Respuesta::con(200, "icono"));
    servidor.responder("/favicon.ico", Respuesta::muda());

    const auto mudo = obtenerIconoDesdeURL(carpeta(), servidor.origen(), ajustesDePrueba());
    const auto vivo = obtenerIconoDesdeURL(carpeta(), otro.origen(), ajustesDePrueba());

    ASSERT_TRUE(esperarFinal(*vivo));
    EXPECT_EQ(vivo->estado(), Estado::imagen);
    EXPECT_EQ(servidor.peticiones(), 1);
    EXPECT_EQ(mudo->estado(), Estado::pendiente);

    servidor.responder("/favicon.ico", Respuesta::con(200, "tarde"));
    servidor.soltarRetenidas();
    ASSERT_TRUE(esperarFinal(*mudo));
    EXPECT_EQ(mudo->estado(), Estado::imagen);
    EXPECT_EQ(leerArchivo(mudo->rutaDeImagen()), QByteArray("tarde"));
}

TEST_F(IconoEntradaTest, LaEntradaPuedeDesaparecerMientrasBusca) {
    servidor.responder("/favicon.ico", Respuesta::muda());
    auto original = std::make_shared<Entrada>(carpeta());
    original->url = servidor.origen();
    const std::weak_ptr<IconoEntrada> iconoOriginal = original->icono();
    esperarLaPool();
    ASSERT_TRUE(QTest::qWaitFor([&] { return servidor.peticiones() == 1; }, esperaMaxima));

    // The undo of a failed save: the document swaps in a copy rebuilt from JSON, and the original goes.
    const std::shared_ptr<Entrada> copia = Entrada::fromJson(carpeta(), original->toJson());
    original.reset();
    EXPECT_TRUE(iconoOriginal.expired());
    const auto icono = copia->icono();
    esperarLaPool();

    servidor.responder("/favicon.ico", Respuesta::con(200, "icono"));
    servidor.soltarRetenidas();
    ASSERT_TRUE(esperarFinal(*icono));
    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(servidor.peticiones(), 1);
}

// --- Entrada::icono --------------------------------------------------------------------------------------

TEST_F(IconoEntradaTest, CadaLecturaDevuelveLaMismaPresentacion) {
    servidor.responder("/favicon.ico", Respuesta::con(200, "icono"));
    Entrada entrada(carpeta());
    entrada.url = servidor.origen();

    const auto primera = entrada.icono();
    EXPECT_EQ(primera->estado(), Estado::pendiente);
    EXPECT_EQ(entrada.icono(), primera);
    ASSERT_TRUE(esperarFinal(*primera));
    EXPECT_EQ(entrada.icono(), primera);
    EXPECT_EQ(primera->estado(), Estado::imagen);
    EXPECT_EQ(servidor.peticiones(), 1);
}

TEST_F(IconoEntradaTest, UrlVaciaDaUnaLlaveNuevaYDejaElHuecoComoEstaba) {
    servidor.responder("/favicon.ico", Respuesta::con(200, "icono"));
    Entrada entrada(carpeta());

    const auto llave = entrada.icono();
    EXPECT_EQ(llave->estado(), Estado::llave);
    EXPECT_NE(entrada.icono(), llave);
    EXPECT_EQ(entrada.icono()->estado(), Estado::llave);

    // The slot was left empty: the first URL starts the lookup, and the display then stays while the
    // URL is the same; another URL, a saved edit, is looked up in its turn.
    entrada.url = servidor.origen();
    const auto presentacion = entrada.icono();
    EXPECT_EQ(presentacion->estado(), Estado::pendiente);
    ASSERT_TRUE(esperarFinal(*presentacion));
    entrada.url.clear();
    EXPECT_EQ(entrada.icono()->estado(), Estado::llave);
    entrada.url = servidor.origen();
    EXPECT_EQ(entrada.icono(), presentacion);
    EXPECT_EQ(presentacion->estado(), Estado::imagen);
    EXPECT_EQ(servidor.peticiones(), 1);
    entrada.url = QStringLiteral("http://127.0.0.1:1");
    const auto otra = entrada.icono();
    EXPECT_NE(otra, presentacion);
    ASSERT_TRUE(esperarFinal(*otra));
    EXPECT_EQ(otra->estado(), Estado::llave);
}

TEST_F(IconoEntradaTest, LaPresentacionCambiaUnaSolaVezAlTerminar) {
    servidor.responder("/favicon.ico", Respuesta::muda());
    const auto icono = obtenerIconoDesdeURL(carpeta(), servidor.origen(), ajustesDePrueba());
    int cambios = 0;
    QObject::connect(icono.get(), &IconoEntrada::cambiado, [&] { ++cambios; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return servidor.peticiones() == 1; }, esperaMaxima));
    QCoreApplication::processEvents();
    EXPECT_EQ(cambios, 0);
    EXPECT_EQ(icono->estado(), Estado::pendiente);

    servidor.responder("/favicon.ico", Respuesta::con(200, "icono"));
    servidor.soltarRetenidas();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cambios > 0; }, esperaMaxima));
    QCoreApplication::processEvents();
    EXPECT_EQ(cambios, 1);
    EXPECT_EQ(icono->estado(), Estado::imagen);
    EXPECT_EQ(icono->rutaDeImagen(), imagenDe(servidor.origen()));
}

// Displays made together reach the workers as one batch; each still gets the outcome of its own URL,
// and one that is gone before the batch starts is not looked up at all.
TEST_F(IconoEntradaTest, CadaPresentacionDeUnLoteRecibeLoSuyo) {
    servidor.responder("/favicon.ico", Respuesta::con(200, "icono"));
    const QString cacheado = QStringLiteral("http://127.0.0.2:9");
    sembrarCache(cacheado, QByteArray("guardado"), QByteArray::number(ahora));
    const auto buscarEnLote = [&](const QString& url) {
        return obtenerIconoDesdeURL(carpeta(), url, ajustesDePrueba());
    };

    const auto deLaRed = buscarEnLote(servidor.origen() + QStringLiteral("/a"));
    const auto deLaCache = buscarEnLote(QStringLiteral("HTTP://127.0.0.2:9/entrar"));
    buscarEnLote(QStringLiteral("olvidada con blancos.example")); // dropped at once, and malformed
    const auto blancos = buscarEnLote(QStringLiteral("   "));
    const auto malformada = buscarEnLote(QStringLiteral("mi sitio.com"));
    const auto otraDeLaRed = buscarEnLote(servidor.origen() + QStringLiteral("/b"));

    for (const auto& icono : {deLaRed, deLaCache, blancos, malformada, otraDeLaRed})
        ASSERT_TRUE(esperarFinal(*icono));
    EXPECT_EQ(deLaRed->estado(), Estado::imagen);
    EXPECT_EQ(deLaRed->rutaDeImagen(), imagenDe(servidor.origen()));
    EXPECT_EQ(otraDeLaRed->estado(), Estado::imagen);
    EXPECT_EQ(otraDeLaRed->rutaDeImagen(), imagenDe(servidor.origen()));
    EXPECT_EQ(deLaCache->estado(), Estado::imagen);
    EXPECT_EQ(deLaCache->rutaDeImagen(), imagenDe(cacheado));
    EXPECT_EQ(blancos->estado(), Estado::llave);
    EXPECT_EQ(malformada->estado(), Estado::llave);
    EXPECT_EQ(servidor.peticiones(), 1);
    ASSERT_EQ(registro.lineas().size(), 1) << registro.lineas().join('\n').toStdString();
    EXPECT_TRUE(registro.lineas().first().startsWith(QStringLiteral("No se pudo asegurar la URL: Error: ")));
}

// --- The end of the service -----------------------------------------------------------------------------

// The names of this process's threads (Linux).
QStringList nombresDeHilos() {
    QStringList nombres;
    for (const QString& hilo : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        nombres << QString::fromUtf8(leerArchivo(QStringLiteral("/proc/self/task/") + hilo + QStringLiteral("/comm")))
                       .trimmed();
    return nombres;
}

// The service ends with six fetches held by silent sites, a seventh waiting for a place and a batch not
// started yet: the network thread is gone and no worker runs when it returns, the cancelled lookups give
// the key, the batch never starts, and the leak check at exit finds nothing left of any of them. In a
// process of its own, since the service ends for good.
TEST_F(IconoEntradaTest, AlDetenerseCancelaYEsperaLoQueEstabaEnCurso) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto comprobar = [this] {
        QStringList fallos;
        std::vector<std::unique_ptr<ServidorHttpPrueba>> mudos;
        std::vector<std::shared_ptr<IconoEntrada>> enCurso;
        for (int i = 0; i <= icono_entrada::descargasALaVez; ++i) {
            mudos.push_back(std::make_unique<ServidorHttpPrueba>());
            mudos.back()->responder("/favicon.ico", Respuesta::muda());
            enCurso.push_back(obtenerIconoDesdeURL(carpeta(), mudos.back()->origen(), ajustesDePrueba()));
        }
        const auto enviadas = [&] {
            int total = 0;
            for (const auto& mudo : mudos)
                total += mudo->peticiones();
            return total;
        };
        if (!QTest::qWaitFor([&] { return enviadas() == icono_entrada::descargasALaVez; }, esperaMaxima))
            fallos << QStringLiteral("the silent sites got %1 requests").arg(enviadas());
        servidor.responder("/favicon.ico", Respuesta::con(200, "icono"));
        const auto sinEmpezar = obtenerIconoDesdeURL(carpeta(), servidor.origen(), ajustesDePrueba());

        icono_entrada::detenerBusquedas();

        if (QThreadPool::globalInstance()->activeThreadCount() != 0)
            fallos << QStringLiteral("a worker still runs");
        QCoreApplication::sendPostedEvents();
        for (std::size_t i = 0; i < enCurso.size(); ++i)
            if (enCurso[i]->estado() != Estado::llave)
                fallos << QStringLiteral("lookup %1 did not end with the key").arg(i);
        if (sinEmpezar->estado() != Estado::pendiente || QThreadPool::globalInstance()->activeThreadCount() != 0)
            fallos << QStringLiteral("a lookup started after the end");
        icono_entrada::detenerBusquedas();
        // Joined, the network thread may take a moment more to leave the system's list.
        if (!QTest::qWaitFor([] { return !nombresDeHilos().contains(QStringLiteral("Red de iconos")); }, esperaMaxima))
            fallos << QStringLiteral("the network thread still runs: ") + nombresDeHilos().join(QStringLiteral(", "));
        temporal.remove();
        std::fputs(qPrintable(fallos.join(QLatin1Char('\n'))), stderr);
        // Exits here, the servers and displays still held, for the leak check to look at the rest.
        std::exit(fallos.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(comprobar(), ::testing::ExitedWithCode(0), "");
}

// --- Drawing ---------------------------------------------------------------------------------------------

// Draws a display into a transparent cell of the list row's size and measures what was painted.
class DibujoIcono : public ::testing::Test {
protected:
    // One paint; "final" tells whether the display was final for it.
    static QImage dibujarUnaVez(const IconoEntrada& icono, bool* final = nullptr) {
        QImage lienzo(tamanoDeCeldaDeIcono, QImage::Format_ARGB32_Premultiplied);
        lienzo.fill(Qt::transparent);
        QPainter pintor(&lienzo);
        const bool esFinal = dibujarIcono(pintor, QRect(QPoint(0, 0), tamanoDeCeldaDeIcono), icono);
        if (final)
            *final = esFinal;
        return lienzo;
    }

    // Paints again, as the list repaints a row, until the display is final.
    static QImage dibujar(const IconoEntrada& icono) {
        QImage lienzo;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                bool final = false;
                lienzo = dibujarUnaVez(icono, &final);
                return final;
            },
            esperaMaxima));
        return lienzo;
    }

    // A display of the file at "ruta": the file becomes the fresh cached icon of a site, which is then
    // looked up.
    std::shared_ptr<IconoEntrada> imagen(const QString& ruta) const {
        const QString origen = QStringLiteral("http://127.0.0.3:9");
        const QString enCache = carpeta() + QStringLiteral("/") + md5(origen);
        escribirArchivo(enCache, leerArchivo(ruta));
        escribirArchivo(enCache + QStringLiteral("f"), QByteArray::number(ahora));
        auto icono = obtenerIconoDesdeURL(carpeta(), origen, ajustesDePrueba());
        EXPECT_TRUE(esperarFinal(*icono));
        EXPECT_EQ(icono->rutaDeImagen(), enCache);
        return icono;
    }

    QString guardarImagen(const QImage& imagen, const char* formato) const {
        const QString ruta = temporal.filePath(QString::fromLatin1(formato));
        QImageWriter escritor(ruta, formato);
        EXPECT_TRUE(escritor.write(imagen)) << escritor.errorString().toStdString();
        return ruta;
    }

    static QImage lleno(QSize tamano, QColor color) {
        QImage imagen(tamano, QImage::Format_ARGB32);
        imagen.fill(color);
        return imagen;
    }

    // The smallest rectangle holding every pixel that is not fully transparent.
    static QRect pintado(const QImage& lienzo) {
        QRect caja;
        for (int y = 0; y < lienzo.height(); ++y)
            for (int x = 0; x < lienzo.width(); ++x)
                if (qAlpha(lienzo.pixel(x, y)) > 0)
                    caja |= QRect(x, y, 1, 1);
        return caja;
    }

    QString carpeta() const { return temporal.filePath(QStringLiteral("icn")); }

    QTemporaryDir temporal;
};

TEST_F(DibujoIcono, PendienteNoDibujaNada) {
    // The event loop has not run since: the lookup has not even started.
    const auto icono = obtenerIconoDesdeURL(carpeta(), QStringLiteral("http://127.0.0.1:9/"), ajustesDePrueba());
    ASSERT_EQ(icono->estado(), Estado::pendiente);
    bool final = true;
    EXPECT_TRUE(pintado(dibujarUnaVez(*icono, &final)).isNull());
    EXPECT_FALSE(final);
}

TEST_F(DibujoIcono, UnaImagenSinDecodificarSigueSiendoPendiente) {
    const auto icono = imagen(guardarImagen(lleno(QSize(32, 32), Qt::red), "png"));
    ASSERT_EQ(icono->estado(), Estado::imagen);
    // The first paint starts the decoding, whose result cannot arrive before the event loop runs.
    bool final = true;
    EXPECT_TRUE(pintado(dibujarUnaVez(*icono, &final)).isNull());
    EXPECT_FALSE(final);
    EXPECT_EQ(pintado(dibujar(*icono)), QRect(3, 3, 18, 18));
}

TEST_F(DibujoIcono, BytesQueNoSonImagenDejanElHuecoVacio) {
    const QString ruta = temporal.filePath(QStringLiteral("0123456789abcdef0123456789abcdef"));
    escribirArchivo(ruta, "<html>no hay icono</html>");
    EXPECT_TRUE(pintado(dibujar(*imagen(ruta))).isNull());
}

QByteArray codificar(const QImage& imagen, const char* formato) {
    QByteArray datos;
    QBuffer buffer(&datos);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter escritor(&buffer, formato);
    EXPECT_TRUE(escritor.write(imagen)) << formato << ": " << escritor.errorString().toStdString();
    return datos;
}

QImage rojo(QSize tamano) {
    QImage imagen(tamano, QImage::Format_ARGB32);
    imagen.fill(Qt::red);
    return imagen;
}

// One red pixel; Qt reads GIF but does not write it.
QByteArray gifRojo() {
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      35);
}

struct FilaDeFormato {
    const char* nombre;
    QByteArray (*bytes)();
};

class DibujoDeFormato : public DibujoIcono, public ::testing::WithParamInterface<FilaDeFormato> {};

TEST_P(DibujoDeFormato, LaImagenOcupa18PixelesCentrada) {
    const QString ruta = temporal.filePath(QStringLiteral("imagen"));
    escribirArchivo(ruta, GetParam().bytes());
    const QImage lienzo = dibujar(*imagen(ruta));
    EXPECT_EQ(pintado(lienzo), QRect(3, 3, 18, 18));
    const QColor centro = lienzo.pixelColor(12, 12);
    // JPEG and lossy WebP move colours a little.
    EXPECT_GE(centro.red(), 240);
    EXPECT_LE(centro.green() + centro.blue(), 16);
}

INSTANTIATE_TEST_SUITE_P(Formatos, DibujoDeFormato,
                         ::testing::Values(FilaDeFormato{"png", [] { return codificar(rojo(QSize(32, 32)), "png"); }},
                                           FilaDeFormato{"ico", [] { return codificar(rojo(QSize(32, 32)), "ico"); }},
                                           FilaDeFormato{"bmp", [] { return codificar(rojo(QSize(32, 32)), "bmp"); }},
                                           FilaDeFormato{"jpeg", [] { return codificar(rojo(QSize(32, 32)), "jpeg"); }},
                                           FilaDeFormato{"webp", [] { return codificar(rojo(QSize(32, 32)), "webp"); }},
                                           FilaDeFormato{"gif", gifRojo}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A 6000 × 6000 PNG: 137 MiB once decoded, a tenth of a MiB as a file.
const QByteArray& pngGigante() {
    static const QByteArray datos = codificar(rojo(QSize(6000, 6000)), "png");
    return datos;
}

// The first 33 bytes of a PNG declaring 6000 × 6000 pixels, and nothing after them.
QByteArray cabeceraDePngGigante() {
    return pngGigante().left(33);
}

QByteArray icoQueContiene(const QByteArray& imagen);

struct FilaDeRechazo {
    const char* nombre;
    QByteArray (*bytes)();
};

class ImagenRechazada : public DibujoIcono, public ::testing::WithParamInterface<FilaDeRechazo> {};

// Other formats are never parsed, and a declared size over 1024 × 1024 is never decoded: the place
// stays empty, and memory never grows by a decoded picture.
TEST_P(ImagenRechazada, DejaElHuecoVacioSinDecodificar) {
    const QString ruta = temporal.filePath(QStringLiteral("imagen"));
    escribirArchivo(ruta, GetParam().bytes());
    const auto icono = imagen(ruta);
    const PicoDeMemoria memoria;

    EXPECT_TRUE(pintado(dibujar(*icono)).isNull());
    EXPECT_LT(memoria.crecimiento(), 32 * unMebibyte);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, ImagenRechazada,
    ::testing::Values(FilaDeRechazo{"png_de_6000", [] { return pngGigante(); }},
                      FilaDeRechazo{"ico_con_png_de_6000", [] { return icoQueContiene(pngGigante()); }},
                      FilaDeRechazo{"png_truncado_de_6000", cabeceraDePngGigante},
                      FilaDeRechazo{"png_de_1025_de_alto", [] { return codificar(rojo(QSize(8, 1025)), "png"); }},
                      FilaDeRechazo{"ppm", [] { return codificar(rojo(QSize(32, 32)), "ppm"); }},
                      FilaDeRechazo{"xpm", [] { return codificar(rojo(QSize(32, 32)), "xpm"); }},
                      FilaDeRechazo{"tiff", [] { return codificar(rojo(QSize(32, 32)), "tiff"); }},
                      FilaDeRechazo{"svg", [] { return QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>"); }}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(DecodificarIcono, UnPngDe1024SeAdmiteYSeReduceAlTamanoDibujado) {
    const QImage imagen = decodificarIcono(codificar(rojo(QSize(1024, 1024)), "png"), 36, 48);
    EXPECT_EQ(imagen.size(), QSize(36, 36));
}

TEST(DecodificarIcono, UnaImagenAltaSeRecortaAlCentro) {
    const QImage imagen = decodificarIcono(codificar(rojo(QSize(9, 90)), "png"), 18, 24);
    EXPECT_EQ(imagen.size(), QSize(18, 24));
}

TEST_F(DibujoIcono, LaAlturaSigueLaProporcionYQuedaCentrada) {
    const QRect caja = pintado(dibujar(*imagen(guardarImagen(lleno(QSize(36, 18), Qt::blue), "png"))));
    EXPECT_EQ(caja.size(), QSize(18, 9));
    EXPECT_LE(std::abs(caja.top() - (tamanoDeCeldaDeIcono.height() - 1 - caja.bottom())), 1);
    EXPECT_LE(std::abs(caja.left() - (tamanoDeCeldaDeIcono.width() - 1 - caja.right())), 1);
}

// An ICO file holding "imagenes", each with the side its directory declares (0 means 256), in order.
QByteArray ico(const std::vector<std::pair<quint8, QByteArray>>& imagenes) {
    QByteArray ico;
    QDataStream salida(&ico, QIODevice::WriteOnly);
    salida.setByteOrder(QDataStream::LittleEndian);
    salida << quint16(0) << quint16(1) << quint16(std::size(imagenes));
    quint32 desplazamiento = 6 + 16 * std::size(imagenes);
    for (const auto& [lado, datos] : imagenes) {
        salida << lado << lado << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(datos.size())
               << desplazamiento;
        desplazamiento += datos.size();
    }
    for (const auto& imagen : imagenes)
        salida.writeRawData(imagen.second.constData(), static_cast<int>(imagen.second.size()));
    return ico;
}

// An ICO file with two PNG pictures, 16 pixels red and 32 pixels green, in that order.
QByteArray icoDeDosTamanos() {
    return ico({{16, pngCuadrado(16, Qt::red)}, {32, pngCuadrado(32, Qt::green)}});
}

// An ICO whose directory claims a 256-pixel picture, which is "imagen".
QByteArray icoQueContiene(const QByteArray& imagen) {
    return ico({{16, pngCuadrado(16, Qt::red)}, {0, imagen}});
}

TEST_F(DibujoIcono, DeUnIcoConVariosTamanosUsaElMasAncho) {
    const QString ruta = temporal.filePath(QStringLiteral("varios.ico"));
    escribirArchivo(ruta, icoDeDosTamanos());
    const QImage lienzo = dibujar(*imagen(ruta));
    EXPECT_EQ(pintado(lienzo), QRect(3, 3, 18, 18));
    EXPECT_EQ(lienzo.pixelColor(12, 12), QColor(Qt::green));
}

TEST_F(DibujoIcono, LaLlaveEsAzulGrisDe20Pixeles) {
    const QImage lienzo = dibujar(*IconoEntrada::llave());
    const QRect caja = pintado(lienzo);
    ASSERT_FALSE(caja.isNull());
    EXPECT_TRUE(QRect(2, 2, 20, 20).contains(caja))
        << caja.x() << "," << caja.y() << " " << caja.width() << "x" << caja.height();
    EXPECT_GE(caja.width(), 10);

    QPoint masOpaco;
    for (int y = 0; y < lienzo.height(); ++y)
        for (int x = 0; x < lienzo.width(); ++x)
            if (qAlpha(lienzo.pixel(x, y)) > qAlpha(lienzo.pixel(masOpaco)))
                masOpaco = QPoint(x, y);
    const QColor color = lienzo.pixelColor(masOpaco);
    const QColor azulGris = tema::esquema().azulGris;
    EXPECT_EQ(color.alpha(), 255);
    EXPECT_LE(std::abs(color.red() - azulGris.red()) + std::abs(color.green() - azulGris.green()) +
                  std::abs(color.blue() - azulGris.blue()),
              6);
}

} // namespace
