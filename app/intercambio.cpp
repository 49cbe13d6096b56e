/*
 * Reads and writes entries as CSV. leerArchivo loads a file, detects its format from the header
 * row and converts the remaining rows. preparar sets those rows against the stored entries to
 * build an Importacion of new ones, and recuento words its counts. exportar serialises every
 * stored entry under the Norvalia header and counts fields that look like spreadsheet formulas.
 * escribirArchivoNuevo writes bytes to a path that must not exist yet and removes the file if
 * writing fails. The remaining functions only build warning texts.
 */
#include "intercambio.h"

#include "basededatos.h"
#include "fallo.h"
#include "registro.h"
#include "servicios/cifrado.h"
#include "texto_csv.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace intercambio {
namespace {

// What makes two entries the same for import.
using Identidad = std::array<QString, 4>;

// Two entries are the same only when title, user name, password and URL are all equal; group,
// email and notes are ignored.
Identidad identidadDe(const QString& titulo, const QString& usuario, const QString& clave, const QString& url) {
    return {titulo, usuario, clave, url};
}

[[maybe_unused]] QString textoDeErrno(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of "datos" to "descriptor" and flushes it to the device; the errno value of a failure, or 0.
int escribirTodo(int descriptor, const QByteArray& datos) {
    // write may take fewer bytes than asked, so the loop continues from where it stopped and
    // retries calls interrupted by a signal. fsync then pushes the data to the device.
    qsizetype escritos = 0;
    while (escritos < datos.size()) {
        const ssize_t n =
            write(descriptor, datos.constData() + escritos, static_cast<std::size_t>(datos.size() - escritos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        escritos += n;
    }
    return fsync(descriptor) == 0 ? 0 : errno;
}

// These fields are counted for the warning only; exportar writes them unchanged.
bool pareceFormula(const QString& campo) {
    return campo.startsWith(QLatin1Char('=')) || campo.startsWith(QLatin1Char('+')) ||
           campo.startsWith(QLatin1Char('-')) || campo.startsWith(QLatin1Char('@'));
}

} // namespace

ArchivoAImportar leerArchivo(const QString& ruta) {
    // The same failure is thrown whether the file cannot be opened or cannot be read.
    const Fallo ilegible(Fallo::Tipo::sistemaDeArchivos,
                         QStringLiteral("No se pudo leer el archivo ") + ruta + QLatin1Char('.'));
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        throw ilegible;
    QByteArray datos = archivo.readAll();
    // The raw bytes are wiped on every exit, including the throws below.
    const auto borrarDatos = qScopeGuard([&] { cifrado::borrar(datos); });
    if (archivo.error() != QFileDevice::NoError)
        throw ilegible;

    const std::vector<QStringList> filas = csv::leer(datos);
    // An empty file and an unrecognised header row both end in a tipoDeDato failure.
    const std::optional<FormatoCsv> formato = filas.empty() ? std::nullopt : FormatoCsv::detectar(filas.front());
    if (!formato)
        throw Fallo(Fallo::Tipo::tipoDeDato,
                    QStringLiteral("Formato de CSV no reconocido: la primera fila no es la cabecera de una "
                                   "exportación de KeePassXC, Bitwarden, Chromium, Firefox ni Norvalia."));
    ArchivoAImportar leido;
    leido.formato = formato->nombre();
    // Starts at 1 to skip the header row. Rows the format rejects are counted in noAdmitidas.
    for (std::size_t i = 1; i < filas.size(); ++i) {
        if (std::optional<CamposDeEntrada> campos = formato->leer(filas[i]))
            leido.entradas.push_back(std::move(*campos));
        else
            ++leido.noAdmitidas;
    }
    return leido;
}

Importacion preparar(const BaseDeDatos& baseDeDatos, const QString& rutaDeDirectorioDeIconos,
                     const ArchivoAImportar& archivo) {
    // Seeded with the stored entries, and each file row's identity is inserted too. A row repeated
    // within the file therefore also counts as a duplicate the second time.
    std::set<Identidad> vistas;
    for (int fila = 0; fila < baseDeDatos.cantidad(); ++fila) {
        if (const Entrada* e = baseDeDatos.elemento(fila).entrada.get())
            vistas.insert(identidadDe(e->titulo, e->nombreDeUsuario, e->clave, e->url));
    }
    Importacion importacion;
    importacion.formato = archivo.formato;
    importacion.noAdmitidas = archivo.noAdmitidas;
    for (const CamposDeEntrada& campos : archivo.entradas) {
        if (!vistas.insert(identidadDe(campos.titulo, campos.nombreDeUsuario, campos.clave, campos.url)).second) {
            ++importacion.duplicadas;
            continue;
        }
        // New entries are built with the icon directory path and are not added to the database
        // here.
        auto entrada = std::make_shared<Entrada>(rutaDeDirectorioDeIconos);
        entrada->grupo = campos.grupo;
        entrada->titulo = campos.titulo;
        entrada->nombreDeUsuario = campos.nombreDeUsuario;
        entrada->clave = campos.clave;
        entrada->correoElectronico = campos.correoElectronico;
        entrada->url = campos.url;
        entrada->notas = campos.notas;
        importacion.nuevas.push_back(std::move(entrada));
    }
    return importacion;
}

// Example: 5 new, 2 duplicates, 1 unsupported and prueba true give "Se importarían: 5. Omitidas
// por duplicadas: 2. Omitidas por tipo no admitido: 1."
QString recuento(const Importacion& importacion, bool prueba) {
    const QString resto = QStringLiteral(". Omitidas por duplicadas: ") + QString::number(importacion.duplicadas) +
                          QStringLiteral(". Omitidas por tipo no admitido: ") +
                          QString::number(importacion.noAdmitidas) + QLatin1Char('.');
    const QString cantidad = QString::number(importacion.nuevas.size());
    return (prueba ? QStringLiteral("Se importarían: ") : QStringLiteral("Importadas: ")) + cantidad + resto;
}

// Columns are written in the order title, user, password, email, URL, notes, group; rows without
// an entry are skipped.
Exportacion exportar(const BaseDeDatos& baseDeDatos) {
    Exportacion exportacion;
    exportacion.texto = QByteArray(cabeceraDeNorvalia);
    exportacion.texto.append('\n');
    for (int fila = 0; fila < baseDeDatos.cantidad(); ++fila) {
        if (const Entrada* e = baseDeDatos.elemento(fila).entrada.get()) {
            const QStringList campos = {e->titulo, e->nombreDeUsuario, e->clave, e->correoElectronico,
                                        e->url,    e->notas,           e->grupo};
            csv::escribirFila(exportacion.texto, campos);
            // Counts fields, not entries: one entry with two such fields adds 2.
            exportacion.formulas += static_cast<int>(std::count_if(campos.begin(), campos.end(), pareceFormula));
            ++exportacion.entradas;
        }
    }
    return exportacion;
}

QString avisoDeFormulas(int cantidad) {
    // The singular applies only to 1.
    const QString campos = cantidad == 1 ? QStringLiteral("1 campo empieza")
                                         : QString::number(cantidad) + QStringLiteral(" campos empiezan");
    return QStringLiteral("Aviso: ") + campos +
           QStringLiteral(" por =, +, - o @, como una fórmula.\n"
                          "No abra el archivo con una hoja de cálculo: una fórmula puede leer las contraseñas.");
}

QString avisoDeTextoEnClaro(const QString& ruta) {
    return QStringLiteral("Aviso: ") + ruta +
           QStringLiteral(" tendrá todas las contraseñas sin cifrar. Guárdelo en un lugar seguro y bórrelo cuando "
                          "ya no lo necesite.");
}

QString textoDeYaExiste(const QString& ruta) {
    return QStringLiteral("El archivo ") + ruta + QStringLiteral(" ya existe: no se sustituye.");
}

void escribirArchivoNuevo(const QString& ruta, const QByteArray& datos) {
    const QByteArray nombre = QFile::encodeName(ruta);
    // O_EXCL makes creation fail if the path already exists, symbolic links included. Mode 0600
    // leaves the file readable only by its owner.
    const int descriptor = open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST)
        throw Fallo(Fallo::Tipo::yaExiste, textoDeYaExiste(ruta));
    if (descriptor < 0) {
        REGISTRO(QStringLiteral("[1946027385] No se pudo crear el archivo de exportación: ") + textoDeErrno(errno));
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("[1946027385] No se pudo crear el archivo ") + ruta + QLatin1Char('.'));
    }
    int error = escribirTodo(descriptor, datos);
    // A close error is kept only when writing succeeded, so the first error is the one reported.
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        // Removes the partly written file before reporting the failure.
        unlink(nombre.constData());
        REGISTRO(QStringLiteral("[5820461937] No se pudo escribir el archivo de exportación: ") + textoDeErrno(error));
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, QStringLiteral("[5820461937] No se pudo escribir el archivo ") +
                                                        ruta + QStringLiteral("; se ha borrado."));
    }
}

} // namespace intercambio
