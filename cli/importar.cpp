#include "importar.h"

#include "texto_csv.h"
#include "fallo_de_orden.h"
#include "terminal.h"

#include "estado.h"
#include "servicios/cifrado.h"

#include <QFile>
#include <QScopeGuard>

#include <array>
#include <memory>
#include <set>

namespace {

// What makes two entries the same for import.
using Clave = std::array<QString, 4>;

Clave claveDe(const QString& titulo, const QString& usuario, const QString& clave, const QString& url) {
    return {titulo, usuario, clave, url};
}

} // namespace

ArchivoAImportar leerArchivoAImportar(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        throw FalloDeOrden(QStringLiteral("No se pudo leer el archivo ") + ruta + QLatin1Char('.'));
    QByteArray datos = archivo.readAll();
    const auto borrarDatos = qScopeGuard([&] { cifrado::borrar(datos); });
    if (archivo.error() != QFileDevice::NoError)
        throw FalloDeOrden(QStringLiteral("No se pudo leer el archivo ") + ruta + QLatin1Char('.'));

    const std::vector<QStringList> filas = csv::leer(datos);
    const std::optional<FormatoCsv> formato = filas.empty() ? std::nullopt : FormatoCsv::detectar(filas.front());
    if (!formato)
        throw FalloDeOrden(QStringLiteral("Formato de CSV no reconocido: la primera fila no es la cabecera de una "
                                          "exportación de KeePassXC, Bitwarden, Chromium, Firefox ni Norvalia."));
    ArchivoAImportar leido;
    leido.formato = formato->nombre();
    for (std::size_t i = 1; i < filas.size(); ++i) {
        if (std::optional<CamposDeEntrada> campos = formato->leer(filas[i]))
            leido.entradas.push_back(std::move(*campos));
        else
            ++leido.noAdmitidas;
    }
    return leido;
}

void importar(EstadoGeneral& estado, const ArchivoAImportar& archivo, bool prueba) {
    std::set<Clave> vistas;
    for (const auto& elemento : estado.baseDeDatosActual().elementos()) {
        if (const Entrada* e = elemento->entrada.get())
            vistas.insert(claveDe(e->titulo, e->nombreDeUsuario, e->clave, e->url));
    }

    std::vector<std::shared_ptr<Entrada>> nuevas;
    int duplicadas = 0;
    QString lista;
    for (const CamposDeEntrada& campos : archivo.entradas) {
        if (!vistas.insert(claveDe(campos.titulo, campos.nombreDeUsuario, campos.clave, campos.url)).second) {
            ++duplicadas;
            continue;
        }
        auto entrada = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
        entrada->grupo = campos.grupo;
        entrada->titulo = campos.titulo;
        entrada->nombreDeUsuario = campos.nombreDeUsuario;
        entrada->clave = campos.clave;
        entrada->correoElectronico = campos.correoElectronico;
        entrada->url = campos.url;
        entrada->notas = campos.notas;
        lista += campos.titulo + QLatin1Char('\n');
        nuevas.push_back(std::move(entrada));
    }

    const QString importadas = QString::number(nuevas.size());
    const QString resto = QStringLiteral(". Omitidas por duplicadas: ") + QString::number(duplicadas) +
                          QStringLiteral(". Omitidas por tipo no admitido: ") + QString::number(archivo.noAdmitidas) +
                          QLatin1Char('.');
    terminal::escribir(QStringLiteral("Formato: ") + archivo.formato + QLatin1Char('\n'));
    if (prueba) {
        terminal::escribir(lista + QStringLiteral("Se importarían: ") + importadas + resto +
                           QStringLiteral(" No se ha escrito nada.\n"));
        return;
    }
    if (!nuevas.empty()) {
        if (const std::optional<QString> error = estado.agregarEntradas(std::move(nuevas)))
            throw FalloDeOrden(*error);
    }
    terminal::escribir(QStringLiteral("Importadas: ") + importadas + resto + QLatin1Char('\n'));
}
