// Offline lookups in a sorted "HASH:VECES" file: lines at either end and in the middle, absent hashes,
// both line endings, and files that are not of the form or not sorted.
#include "apoyo.h"
#include "base/fallo.h"
#include "servicios/filtraciones.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray sha1(const QByteArray& texto) {
    return QCryptographicHash::hash(texto, QCryptographicHash::Sha1).toHex().toUpper();
}

// 3,000 hashes (well over one block read) with their counts, "password" among them, in order.
std::map<QByteArray, qint64> lista() {
    std::map<QByteArray, qint64> hashes;
    for (int n = 0; n < 3000; ++n)
        hashes.emplace(sha1("clave-" + QByteArray::number(n)), n + 1);
    hashes.emplace(sha1("password"), 9545824);
    return hashes;
}

QByteArray archivo(const std::map<QByteArray, qint64>& hashes, const QByteArray& finDeLinea, bool finalConSalto) {
    QByteArray texto;
    for (const auto& [hash, veces] : hashes)
        texto += hash + ':' + QByteArray::number(veces) + finDeLinea;
    if (!finalConSalto)
        texto.chop(finDeLinea.size());
    return texto;
}

struct Forma {
    const char* nombre;
    const char* finDeLinea;
    bool finalConSalto;
};

class Busqueda : public ::testing::TestWithParam<Forma> {
protected:
    void SetUp() override {
        escribirArchivo(ruta(), archivo(_hashes, GetParam().finDeLinea, GetParam().finalConSalto));
    }
    QString ruta() const { return _dir.datos(QStringLiteral("filtraciones.txt")); }

    DirectorioDeTrabajo _dir;
    const std::map<QByteArray, qint64> _hashes = lista();
};

TEST_P(Busqueda, EncuentraCadaLineaYNingunaAusente) {
    ListaDeFiltraciones filtraciones(ruta());
    const QByteArray primera = _hashes.begin()->first;
    const QByteArray ultima = _hashes.rbegin()->first;
    EXPECT_EQ(filtraciones.vecesDeHuella(primera), _hashes.begin()->second);
    EXPECT_EQ(filtraciones.vecesDeHuella(ultima), _hashes.rbegin()->second);
    EXPECT_EQ(filtraciones.vecesDeHuella(ultima.toLower()), _hashes.rbegin()->second);
    EXPECT_EQ(filtraciones.veces(QStringLiteral("password")), 9545824);
    for (const auto& [hash, veces] : _hashes)
        ASSERT_EQ(filtraciones.vecesDeHuella(hash), veces) << hash.constData();
    EXPECT_EQ(filtraciones.veces(QStringLiteral("no está en la lista")), 0);
    EXPECT_EQ(filtraciones.vecesDeHuella(QByteArray(40, '0')), 0);
    EXPECT_EQ(filtraciones.vecesDeHuella(QByteArray(40, 'F')), 0);
}

INSTANTIATE_TEST_SUITE_P(Finales, Busqueda,
                         ::testing::Values(Forma{"lf", "\n", true}, Forma{"crlf", "\r\n", true},
                                           Forma{"lfSinElUltimo", "\n", false},
                                           Forma{"crlfSinElUltimo", "\r\n", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The text of the Fallo that opening "texto" as a breach file throws, or "" when it opens.
QString alAbrir(const DirectorioDeTrabajo& dir, const QByteArray& texto) {
    const QString ruta = dir.datos(QStringLiteral("filtraciones.txt"));
    escribirArchivo(ruta, texto);
    try {
        ListaDeFiltraciones filtraciones(ruta);
    } catch (const Fallo& f) {
        return f.texto();
    }
    return QString();
}

TEST(ArchivoDeFiltraciones, RechazaLoQueNoTieneLaForma) {
    const DirectorioDeTrabajo dir;
    const QByteArray hash = sha1("x");
    for (const QByteArray& texto : {QByteArray(), QByteArray("hola\n"), QByteArray("\n"), hash.left(32) + ":3\n",
                                    hash + "3\n", hash + ":\n", hash + ":-3\n", hash + ":3 \n", hash.left(39) + "G:3\n",
                                    hash + ":3\n\n", hash + ":3\nhola\n", "hola\n" + hash + ":3\n"})
        EXPECT_EQ(alAbrir(dir, texto), ListaDeFiltraciones::textoDeFormato) << texto.constData();
    EXPECT_EQ(alAbrir(dir, hash + ":3\n"), QString());
}

TEST(ArchivoDeFiltraciones, RechazaUnoSinOrden) {
    const DirectorioDeTrabajo dir;
    const std::map<QByteArray, qint64> hashes = lista();
    // Backwards: the first line is above the last.
    QByteArray alReves;
    for (auto it = hashes.rbegin(); it != hashes.rend(); ++it)
        alReves += it->first + ":1\n";
    EXPECT_EQ(alAbrir(dir, alReves), ListaDeFiltraciones::textoDeOrden);

    // Two lines swapped in the middle of a small file: its ends are in order, and every lookup reads the
    // whole of it, so even the first line's is refused.
    std::map<QByteArray, qint64> pocos;
    for (auto it = hashes.begin(); pocos.size() < 50; ++it)
        pocos.insert(*it);
    QList<QByteArray> lineas = archivo(pocos, "\n", true).split('\n');
    std::swap(lineas[25], lineas[26]);
    const QString ruta = dir.datos(QStringLiteral("filtraciones.txt"));
    escribirArchivo(ruta, lineas.join('\n'));
    ListaDeFiltraciones filtraciones(ruta);
    try {
        filtraciones.vecesDeHuella(pocos.begin()->first);
        ADD_FAILURE() << "no se rechazó";
    } catch (const Fallo& f) {
        EXPECT_EQ(f.texto(), ListaDeFiltraciones::textoDeOrden);
    }
}

// A file that cannot be opened is unreadable; a folder or a device is no list at all, and is refused as
// such without being read.
TEST(ArchivoDeFiltraciones, UnoQueNoSePuedeAbrirONoEsUnArchivoNormalSeRechaza) {
    const DirectorioDeTrabajo dir;
    const std::pair<QString, QString> casos[] = {
        {dir.datos(QStringLiteral("no-existe.txt")), ListaDeFiltraciones::textoIlegible},
        {dir.ruta(), ListaDeFiltraciones::textoNoRegular},
        {QStringLiteral("/dev/null"), ListaDeFiltraciones::textoNoRegular},
    };
    for (const auto& [ruta, texto] : casos) {
        try {
            ListaDeFiltraciones filtraciones(ruta);
            ADD_FAILURE() << "se abrió " << ruta.toStdString();
        } catch (const Fallo& f) {
            EXPECT_EQ(f.texto(), texto) << ruta.toStdString();
        }
    }
}

} // namespace
