// Import and export on their own, one field of the CSV at a time: each goes out under the column
// that names it and comes back into the same field, and a file of Norvalia's format is read by its
// columns' names, in whatever order and case its header gives them.
#include "apoyo.h"
#include "basededatos.h"
#include "entrada.h"
#include "estado.h"
#include "intercambio/intercambio.h"
#include "intercambio/texto_csv.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
