// Import and export on their own, one field of the CSV at a time: each goes out under the column
// that names it and comes back into the same field, and a file of Norvalia's format is read by its
// columns' names, in whatever order and case its header gives them. Then a file imported again next
// to what the vault holds: which rows are stored already, which would change a stored entry, which are
// new, and what each choice for the changed ones leaves on disk.
#include "apoyo.h"
#include "base/fallo.h"
#include "basededatos.h"
#include "entrada.h"
#include "estado.h"
#include "intercambio/intercambio.h"
#include "intercambio/texto_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The header of every file that export has written, as users' files hold it.
const QStringList cabecera =
    QString::fromLatin1("titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo").split(QLatin1Char(','));

// A text that CSV must quote, with the field's key in it: a text in the wrong field shows whose it is.
QString valorDe(const CampoDeEntrada& campo) {
    return QStringLiteral("«%1», \"entre comillas\"\n= 2").arg(QLatin1String(campo.clave));
}

class CampoDelCsv : public ::testing::TestWithParam<std::size_t> {
protected:
    const CampoDeEntrada& campo() const { return camposDelCsv[GetParam()]; }

    // The entries that importing the file "nombre" into an empty vault adds.
    intercambio::Importacion importar(const QString& nombre, const QByteArray& texto) const {
        const QString ruta = _dir.ruta() + QLatin1Char('/') + nombre;
        escribirArchivo(ruta, texto);
        const BaseDeDatos vacia(_dir.datos(QStringLiteral("vacia.nrvbd")));
        const intercambio::ArchivoAImportar archivo = intercambio::leerArchivo(ruta);
        EXPECT_EQ(archivo.formato, QStringLiteral("Norvalia"));
        return intercambio::preparar(vacia, _dir.datos(QStringLiteral("icn")), archivo);
    }

    // "leida" holds the field's value in its field, a new identifier and nothing else.
    void comprobarLeida(const Entrada& leida, const QString& identificadorOriginal) const {
        for (const CampoDeEntrada& c : camposDeEntrada) {
            if (c.miembro == &Entrada::identificador) {
                EXPECT_FALSE(leida.identificador.isEmpty());
                EXPECT_NE(leida.identificador, identificadorOriginal);
            } else {
                EXPECT_EQ(leida.*c.miembro, c.miembro == campo().miembro ? valorDe(campo()) : QString()) << c.clave;
            }
        }
    }

    // The row of a file under "columnas" with the field's value under its key, every other column empty.
    QStringList filaCon(const QStringList& columnas) const {
        QStringList fila(columnas.size());
        const auto columna = std::find_if(columnas.begin(), columnas.end(), [&](const QString& c) {
            return c.compare(QLatin1String(campo().clave), Qt::CaseInsensitive) == 0;
        });
        EXPECT_NE(columna, columnas.end());
        if (columna != columnas.end())
            fila[columna - columnas.begin()] = valorDe(campo());
        return fila;
    }

    DirectorioDeTrabajo _dir;
};

TEST_P(CampoDelCsv, SaleBajoSuColumnaYVuelveASuCampo) {
    EstadoGeneral estado;
    ASSERT_FALSE(estado.mensajeDeError());
    estado.crearBaseDeDatosPrincipal(QStringLiteral("clave maestra de prueba"));
    auto entrada = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
    (*entrada).*campo().miembro = valorDe(campo());
    const QString identificador = entrada->identificador;
    ASSERT_EQ(estado.agregarEntradas({entrada}), std::nullopt);

    const intercambio::Exportacion exportacion = intercambio::exportar(estado.baseDeDatosActual());
    EXPECT_EQ(exportacion.entradas, 1);
    std::vector<QStringList> filas = csv::leer(exportacion.texto);
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0], cabecera);
    EXPECT_EQ(filas[1], filaCon(cabecera));
    csv::borrar(filas);

    const intercambio::Importacion importacion = importar(QStringLiteral("copia.csv"), exportacion.texto);
    ASSERT_EQ(importacion.nuevas.size(), 1u);
    comprobarLeida(*importacion.nuevas[0], identificador);
    borrarClaveMaestra();
}

TEST_P(CampoDelCsv, NorvaliaSeLeePorLosNombresDeSusColumnas) {
    QStringList columnas = cabecera;
    std::reverse(columnas.begin(), columnas.end());
    for (QString& columna : columnas)
        columna = columna.toUpper();
    QByteArray texto;
    csv::escribirFila(texto, columnas);
    csv::escribirFila(texto, filaCon(columnas));

    const intercambio::Importacion importacion = importar(QStringLiteral("desordenado.csv"), texto);
    ASSERT_EQ(importacion.nuevas.size(), 1u);
    comprobarLeida(*importacion.nuevas[0], QString());
}

INSTANTIATE_TEST_SUITE_P(Campos, CampoDelCsv, ::testing::Range(std::size_t{0}, camposDelCsv.size()),
                         [](const auto& info) { return std::string(camposDelCsv[info.param].clave); });

// ---- A file imported next to a vault ----

// An entry's texts in the order of camposDelCsv: titulo, nombreDeUsuario, clave, correoElectronico, url,
// notas, grupo.
using Textos = std::array<const char*, 7>;

void llenar(Entrada& entrada, const Textos& textos) {
    for (std::size_t i = 0; i < camposDelCsv.size(); ++i)
        entrada.*camposDelCsv[i].miembro = QString::fromUtf8(textos[i]);
}

Textos::value_type textoDe(const Entrada& entrada, QString Entrada::*miembro, std::vector<QByteArray>& textos) {
    textos.push_back((entrada.*miembro).toUtf8());
    return textos.back().constData();
}

// A changed row as the review names it: its title, the fields that differ, and the stored entry it names
// (its position among the vault's entries).
struct Cambiada {
    std::string titulo;
    QStringList diferencias;
    int guardada;

    bool operator==(const Cambiada&) const = default;
};

void PrintTo(const Cambiada& c, std::ostream* salida) {
    *salida << c.titulo << " (" << c.diferencias.join(u',').toStdString() << ") -> " << c.guardada;
}

struct CasoDeClasificacion {
    const char* nombre;
    std::vector<Textos> guardadas;
    QByteArray csv;
    QStringList nuevas;
    std::vector<Cambiada> cambiadas;
    int duplicadas;
};

void PrintTo(const CasoDeClasificacion& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

const QByteArray norvalia = "titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo\n";
const QByteArray chromium = "name,url,username,password,note\n";
const QByteArray firefox = "url,username,password,httpRealm,formActionOrigin\n";
const QByteArray keepassxc = "Group,Title,Username,Password,URL,Notes,TOTP\n";

const Textos banco{"Banco", "ana", "vieja", "ana@correo.es", "https://banco.example", "PIN 1", "Personal"};

class Clasificacion : public ::testing::TestWithParam<CasoDeClasificacion> {
protected:
    DirectorioDeTrabajo _dir;
};

TEST_P(Clasificacion, CadaFilaSegunLoQueLaBovedaGuarda) {
    const CasoDeClasificacion& caso = GetParam();
    BaseDeDatos bd(_dir.datos(QStringLiteral("principal.nrvbd")));
    claveMaestra() = QStringLiteral("clave maestra de prueba");
    std::vector<std::shared_ptr<Entrada>> guardadas;
    for (const Textos& textos : caso.guardadas) {
        guardadas.push_back(std::make_shared<Entrada>(_dir.datos(QStringLiteral("icn"))));
        llenar(*guardadas.back(), textos);
    }
    bd.agregarEntradas(guardadas);
    const QString ruta = _dir.ruta() + QStringLiteral("/importar.csv");
    escribirArchivo(ruta, caso.csv);

    const intercambio::Importacion importacion =
        intercambio::preparar(bd, _dir.datos(QStringLiteral("icn")), intercambio::leerArchivo(ruta));
    QStringList nuevas;
    for (const auto& e : importacion.nuevas)
        nuevas << e->titulo;
    EXPECT_EQ(nuevas, caso.nuevas);
    std::vector<Cambiada> cambiadas;
    for (const intercambio::Importacion::Cambio& c : importacion.cambiadas) {
        const auto guardada = std::find_if(guardadas.begin(), guardadas.end(),
                                           [&](const auto& g) { return g->identificador == c.identificador; });
        cambiadas.push_back(
            {c.fila->titulo.toStdString(), c.diferencias, static_cast<int>(guardada - guardadas.begin())});
        EXPECT_NE(c.fila->identificador, c.identificador) << "the row as a new entry has an identifier of its own";
    }
    EXPECT_EQ(cambiadas, caso.cambiadas);
    EXPECT_EQ(importacion.duplicadas, caso.duplicadas);
    borrarClaveMaestra();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Clasificacion,
    ::testing::Values(
        CasoDeClasificacion{"IgualEnTodoYaExiste",
                            {banco},
                            norvalia + "Banco,ana,vieja,ana@correo.es,https://banco.example,PIN 1,Personal\n",
                            {},
                            {},
                            1},
        // The export of an old password: the row names the entry and brings that password back.
        CasoDeClasificacion{"OtraClaveCambia",
                            {banco},
                            norvalia + "Banco,ana,d3bil,ana@correo.es,https://banco.example,PIN 2,Personal\n",
                            {},
                            {{"Banco", {QStringLiteral("contraseña"), QStringLiteral("notas")}, 0}},
                            0},
        CasoDeClasificacion{"BlancosEnLosExtremosNombranLaMismaEntrada",
                            {banco},
                            norvalia + "\" Banco \",ana ,vieja,ana@correo.es,https://banco.example,PIN 1,Personal\n",
                            {},
                            {{" Banco ", {QStringLiteral("título"), QStringLiteral("nombre de usuario")}, 0}},
                            0},
        CasoDeClasificacion{"OtraMayusculaEsOtraEntrada",
                            {banco},
                            norvalia + "Banco,Ana,vieja,ana@correo.es,https://banco.example,PIN 1,Personal\n",
                            {QStringLiteral("Banco")},
                            {},
                            0},
        CasoDeClasificacion{"OtraUrlEsOtraEntrada",
                            {banco},
                            norvalia + "Banco,ana,vieja,ana@correo.es,https://banco.example/otra,PIN 1,Personal\n",
                            {QStringLiteral("Banco")},
                            {},
                            0},
        // Chromium carries no e-mail and no group: the stored ones are no difference.
        CasoDeClasificacion{"LoQueElFormatoNoTraeNoCuenta",
                            {banco},
                            chromium + "Banco,https://banco.example,ana,vieja,PIN 1\n",
                            {},
                            {},
                            1},
        CasoDeClasificacion{"FirefoxNoTraeNotas",
                            {{"banco.example", "ana", "vieja", "", "https://banco.example", "PIN 1", "Personal"}},
                            firefox + "https://banco.example,ana,nueva,,\n",
                            {},
                            {{"banco.example", {QStringLiteral("contraseña")}, 0}},
                            0},
        CasoDeClasificacion{"KeePassXCTraeElGrupo",
                            {banco},
                            keepassxc + "Root/Trabajo,Banco,ana,vieja,https://banco.example,PIN 1,\n",
                            {},
                            {{"Banco", {QStringLiteral("grupo")}, 0}},
                            0},
        // Rows and entries pair one to one: a second changed row for one entry is a new entry.
        CasoDeClasificacion{"DosFilasParaUnaEntrada",
                            {banco},
                            norvalia + "Banco,ana,uno,ana@correo.es,https://banco.example,PIN 1,Personal\n"
                                       "Banco,ana,dos,ana@correo.es,https://banco.example,PIN 1,Personal\n",
                            {QStringLiteral("Banco")},
                            {{"Banco", {QStringLiteral("contraseña")}, 0}},
                            0},
        // The row stored as it is pairs first, whatever its place: the changed one names the other entry.
        CasoDeClasificacion{
            "LaFilaIgualSeEmparejaAntes",
            {banco, {"Banco", "ana", "otra", "ana@correo.es", "https://banco.example", "PIN 1", "Personal"}},
            norvalia + "Banco,ana,tercera,ana@correo.es,https://banco.example,PIN 1,Personal\n"
                       "Banco,ana,vieja,ana@correo.es,https://banco.example,PIN 1,Personal\n",
            {},
            {{"Banco", {QStringLiteral("contraseña")}, 1}},
            1},
        CasoDeClasificacion{"RepetidaEnElArchivo",
                            {},
                            norvalia + "Correo,ana,c,,,nota,\n"
                                       "Correo,ana,c,,,otra nota,Otro\n",
                            {QStringLiteral("Correo")},
                            {},
                            1}),
    [](const auto& info) { return std::string(info.param.nombre); });

// What each choice for the changed rows leaves in the vault, read back from the file by a new start.
struct CasoDeEleccion {
    const char* nombre;
    intercambio::Cambiadas cambiadas;
    const char* recuento;
    // The vault's entries afterwards, in order.
    std::vector<Textos> entradas;
    // Whether the first entry is still the one stored before, with its identifier.
    bool mismaPrimera;
};

void PrintTo(const CasoDeEleccion& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

const Textos correo{"Correo", "ana", "c0rr30", "", "https://correo.example", "", ""};
// KeePassXC carries no e-mail: an update keeps the stored one.
const QByteArray reimportacion = keepassxc + "Root/Trabajo,Banco,ana,nueva,https://banco.example,PIN 2,\n"
                                             "Root,Nuevo,luis,n,,,\n"
                                             "Root,Correo,ana,c0rr30,https://correo.example,,\n";
const Textos nuevo{"Nuevo", "luis", "n", "", "", "", ""};

// A vault with "banco" and "correo", and the import of reimportacion prepared next to it.
class ReimportacionPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>(_disco);
        ASSERT_FALSE(_estado->mensajeDeError());
        _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra de prueba"));
        std::vector<std::shared_ptr<Entrada>> guardadas;
        for (const Textos& textos : {banco, correo}) {
            guardadas.push_back(std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos()));
            llenar(*guardadas.back(), textos);
        }
        _primera = guardadas.front()->identificador;
        ASSERT_EQ(_estado->agregarEntradas(guardadas), std::nullopt);
        const QString ruta = _dir.ruta() + QStringLiteral("/exportacion.csv");
        escribirArchivo(ruta, reimportacion);
        _importacion = intercambio::preparar(_estado->baseDeDatosActual(), _estado->rutaDeDirectorioDeIconos(),
                                             intercambio::leerArchivo(ruta));
        ASSERT_EQ(_importacion.cambiadas.size(), 1u);
    }

    void TearDown() override { borrarClaveMaestra(); }

    // The entries in the vault file, as a new start reads them.
    std::vector<Textos> enDisco(QString* primera = nullptr) {
        BaseDeDatos bd(_estado->rutaDeBaseDeDatosPrincipal());
        bd.inicializar(_estado->rutaDeDirectorioDeIconos());
        std::vector<Textos> entradas;
        for (const auto& el : bd.elementos()) {
            Textos t{};
            for (std::size_t i = 0; i < camposDelCsv.size(); ++i)
                t[i] = textoDe(*el->entrada, camposDelCsv[i].miembro, _textos);
            entradas.push_back(t);
        }
        if (primera && !bd.elementos().empty())
            *primera = bd.elementos().front()->entrada->identificador;
        return entradas;
    }

    DirectorioDeTrabajo _dir;
    std::shared_ptr<SistemaDeArchivosConFallos> _disco = std::make_shared<SistemaDeArchivosConFallos>();
    std::unique_ptr<EstadoGeneral> _estado;
    intercambio::Importacion _importacion;
    QString _primera;
    std::vector<QByteArray> _textos;
};

class Eleccion : public ReimportacionPrueba, public ::testing::WithParamInterface<CasoDeEleccion> {};

bool iguales(const Textos& a, const Textos& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](const char* x, const char* y) { return qstrcmp(x, y) == 0; });
}

TEST_P(Eleccion, LoQueQuedaEnDisco) {
    const CasoDeEleccion& caso = GetParam();
    EXPECT_EQ(intercambio::recuento(_importacion, caso.cambiadas, false), QString::fromUtf8(caso.recuento));
    ASSERT_EQ(intercambio::importar(*_estado, _importacion, caso.cambiadas), std::nullopt);
    EXPECT_TRUE(_importacion.nuevas.empty() && _importacion.cambiadas.empty()) << "nothing left to wipe twice";

    QString primera;
    const std::vector<Textos> entradas = enDisco(&primera);
    ASSERT_EQ(entradas.size(), caso.entradas.size());
    for (std::size_t i = 0; i < entradas.size(); ++i)
        EXPECT_TRUE(iguales(entradas[i], caso.entradas[i])) << i << ": " << entradas[i][0] << " " << entradas[i][2];
    EXPECT_EQ(primera, _primera) << "an update keeps the stored entry's identifier and row";
    // Memory and disk agree.
    EXPECT_EQ(_estado->baseDeDatosActual().elemento(0).entrada->clave, QString::fromUtf8(caso.entradas[0][2]));
}

INSTANTIATE_TEST_SUITE_P(
    Cambiadas, Eleccion,
    ::testing::Values(
        CasoDeEleccion{"Omitir",
                       intercambio::Cambiadas::omitir,
                       "Importadas: 1. Omitidas con cambios: 1. Omitidas por duplicadas: 1. Omitidas por tipo no "
                       "admitido: 0.",
                       {banco, correo, nuevo},
                       true},
        CasoDeEleccion{
            "Actualizar",
            intercambio::Cambiadas::actualizar,
            "Importadas: 1. Actualizadas: 1. Omitidas por duplicadas: 1. Omitidas por tipo no admitido: 0.",
            {{"Banco", "ana", "nueva", "ana@correo.es", "https://banco.example", "PIN 2", "Trabajo"}, correo, nuevo},
            true},
        CasoDeEleccion{
            "AnadirComoNuevas",
            intercambio::Cambiadas::agregar,
            "Importadas: 2. Omitidas por duplicadas: 1. Omitidas por tipo no admitido: 0.",
            {banco, correo, nuevo, {"Banco", "ana", "nueva", "", "https://banco.example", "PIN 2", "Trabajo"}},
            true}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A failed save leaves everything as it was, on disk and in memory, and the import ready for another try.
TEST_F(ReimportacionPrueba, UnGuardadoFallidoNoCambiaNada) {
    const QByteArray antes = leerArchivo(_estado->rutaDeBaseDeDatosPrincipal());
    _disco->interrumpir(SistemaDeArchivosConFallos::Llamada::crearTemporal, QStringLiteral("disco lleno"));
    EXPECT_EQ(intercambio::importar(*_estado, _importacion, intercambio::Cambiadas::actualizar),
              QStringLiteral("[1608427359] Ocurrió un error"));
    EXPECT_EQ(leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()), antes);
    const BaseDeDatos& bd = _estado->baseDeDatosActual();
    ASSERT_EQ(bd.cantidad(), 2);
    Textos primera{};
    for (std::size_t i = 0; i < camposDelCsv.size(); ++i)
        primera[i] = textoDe(*bd.elemento(0).entrada, camposDelCsv[i].miembro, _textos);
    EXPECT_TRUE(iguales(primera, banco)) << primera[2];
    EXPECT_EQ(bd.elemento(0).entrada->identificador, _primera);
    ASSERT_EQ(_importacion.nuevas.size(), 1u);
    ASSERT_EQ(_importacion.cambiadas.size(), 1u);
    EXPECT_EQ(_importacion.cambiadas[0].fila->clave, QStringLiteral("nueva"));

    _disco->reparar();
    ASSERT_EQ(intercambio::importar(*_estado, _importacion, intercambio::Cambiadas::actualizar), std::nullopt);
    const std::vector<Textos> entradas = enDisco();
    ASSERT_EQ(entradas.size(), 3u);
    EXPECT_STREQ(entradas[0][2], "nueva");
}

// The store updates only entries it holds, each once; otherwise it changes nothing.
TEST_F(ReimportacionPrueba, ElAlmacenSoloActualizaEntradasQueGuardaUnaVezCadaUna) {
    const BaseDeDatos& bd = _estado->baseDeDatosActual();
    const auto reemplazo = [&](const QString& identificador) {
        auto e = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
        e->identificador = identificador;
        e->clave = QStringLiteral("cambiada");
        return e;
    };
    const std::vector<std::vector<std::shared_ptr<Entrada>>> invalidos = {
        {reemplazo(QStringLiteral("nohay"))},
        {reemplazo(_primera), reemplazo(_primera)},
    };
    for (const auto& reemplazos : invalidos) {
        try {
            _estado->baseDeDatosActual().actualizarYAgregarEntradas(reemplazos,
                                                                    {entradaNueva(*_estado, QStringLiteral("Otra"))});
            ADD_FAILURE() << "no failure";
        } catch (const Fallo& f) {
            EXPECT_EQ(f.tipo(), Fallo::Tipo::noExiste);
        }
        EXPECT_EQ(bd.cantidad(), 2);
        EXPECT_EQ(bd.elemento(0).entrada->clave, QStringLiteral("vieja"));
    }
}

} // namespace
