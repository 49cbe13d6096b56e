/*
 * Turns CSV files into vault entries and the vault back into CSV. leerArchivo reads a file through
 * the file-system seam and maps its rows after the detected header. preparar sorts those rows
 * against the vault into new, changed and duplicate rows. importar stores them, and recuento
 * reports the counts; it must run first, since a successful importar empties the Importacion.
 * exportar writes every entry under Norvalia's header, and escribirArchivoNuevo puts that text in
 * a file that did not exist. Scope guards wipe the file's bytes and parsed rows, and the move
 * operations and destructors wipe the mapped fields and entries each holder still owns.
 */
#include "intercambio/intercambio.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "base/registro.h"
#include "basededatos.h"
#include "estado.h"
#include "intercambio/texto_csv.h"

#include <QScopeGuard>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace intercambio {
namespace {

// What makes a row the same as an earlier row of its file. Views into the rows: no text is copied.
using Identidad = std::array<QStringView, 4>;

// The views point into "campos", so the result is valid only while that row lives. Texts are
// compared exactly, so "Mail" and "Mail " are different rows.
Identidad identidadDe(const CamposDeEntrada& campos) {
    return {campos[&Entrada::titulo], campos[&Entrada::nombreDeUsuario], campos[&Entrada::clave],
            campos[&Entrada::url]};
}

// What makes a row name a stored entry: its title, user name and URL, blanks at either end aside.
using Nombre = std::array<QStringView, 3>;

// Trimmed views into the three texts: a stored " Mail " and a row's "Mail" give the same name. The
// map in preparar keys on views into stored entries, which outlive it.
Nombre nombreDe(const QString& titulo, const QString& usuario, const QString& url) {
    return {QStringView(titulo).trimmed(), QStringView(usuario).trimmed(), QStringView(url).trimmed()};
}

// The fields of camposDelCsv named as the review lists the differences, in their order.
constexpr std::array<const char*, camposDelCsv.size()> nombresParaMostrar = [] {
    // Any field of camposDelCsv missing from this list makes the throw below run during constant
    // evaluation, so the program does not compile.
    std::array<std::pair<QString Entrada::*, const char*>, 7> nombres{{
        {&Entrada::titulo, "título"},
        {&Entrada::nombreDeUsuario, "nombre de usuario"},
        {&Entrada::clave, "contraseña"},
        {&Entrada::correoElectronico, "correo electrónico"},
        {&Entrada::url, "URL"},
        {&Entrada::notas, "notas"},
        {&Entrada::grupo, "grupo"},
    }};
    std::array<const char*, camposDelCsv.size()> porPosicion{};
    for (std::size_t i = 0; i < camposDelCsv.size(); ++i) {
        for (const auto& [miembro, nombre] : nombres) {
            if (camposDelCsv[i].miembro == miembro)
                porPosicion[i] = nombre;
        }
        if (!porPosicion[i])
            throw "a field of the CSV without a name to show";
    }
    return porPosicion;
}();

// The fields among "campos" whose texts differ between "guardada" and "fila", named for the user.
QStringList diferencias(const Entrada& guardada, const CamposDeEntrada& fila, const CamposQueTrae& campos) {
    QStringList nombres;
    for (std::size_t i = 0; i < camposDelCsv.size(); ++i) {
        if (campos.test(i) && guardada.*camposDelCsv[i].miembro != fila.textos[i])
            nombres.append(QString::fromUtf8(nombresParaMostrar[i]));
    }
    return nombres;
}

// Each field of camposDelCsv takes the row's text; a field the format does not fill stays "".
std::shared_ptr<Entrada> entradaDe(const CamposDeEntrada& campos, const QString& rutaDeDirectorioDeIconos) {
    auto entrada = std::make_shared<Entrada>(rutaDeDirectorioDeIconos);
    for (std::size_t i = 0; i < camposDelCsv.size(); ++i)
        (*entrada).*camposDelCsv[i].miembro = campos.textos[i];
    return entrada;
}

QString textoDeErrno(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An empty field starts with none of the four characters, so it is not counted.
bool pareceFormula(const QString& campo) {
    return campo.startsWith(QLatin1Char('=')) || campo.startsWith(QLatin1Char('+')) ||
           campo.startsWith(QLatin1Char('-')) || campo.startsWith(QLatin1Char('@'));
}

// Wiping comes before clear, so the vector never drops a field's text unwiped; used by move
// assignment and the destructor.
void borrarCampos(std::vector<CamposDeEntrada>& entradas) {
    for (CamposDeEntrada& campos : entradas)
        campos.borrar();
    entradas.clear();
}

} // namespace

// std::exchange leaves the source with an empty vector, so its destructor wipes nothing that now
// belongs here.
ArchivoAImportar::ArchivoAImportar(ArchivoAImportar&& otro) noexcept
    : formato(std::move(otro.formato)), campos(otro.campos), entradas(std::exchange(otro.entradas, {})),
      noAdmitidas(otro.noAdmitidas) {}

ArchivoAImportar& ArchivoAImportar::operator=(ArchivoAImportar&& otro) noexcept {
    if (this != &otro) {
        // The fields held so far are wiped first; assigning over the vector would free them
        // unwiped.
        borrarCampos(entradas);
        formato = std::move(otro.formato);
        campos = otro.campos;
        entradas = std::exchange(otro.entradas, {});
        noAdmitidas = otro.noAdmitidas;
    }
    return *this;
}

ArchivoAImportar::~ArchivoAImportar() {
    borrarCampos(entradas);
}

// As with ArchivoAImportar, both vectors are taken with std::exchange, so the moved-from import's
// descartar touches none of these entries.
Importacion::Importacion(Importacion&& otra) noexcept
    : formato(std::move(otra.formato)), campos(otra.campos), nuevas(std::exchange(otra.nuevas, {})),
      cambiadas(std::exchange(otra.cambiadas, {})), duplicadas(otra.duplicadas), noAdmitidas(otra.noAdmitidas) {}

Importacion& Importacion::operator=(Importacion&& otra) noexcept {
    if (this != &otra) {
        // Discarding first wipes the entries this import held before it takes the other's.
        descartar();
        formato = std::move(otra.formato);
        campos = otra.campos;
        nuevas = std::exchange(otra.nuevas, {});
        cambiadas = std::exchange(otra.cambiadas, {});
        duplicadas = otra.duplicadas;
        noAdmitidas = otra.noAdmitidas;
    }
    return *this;
}

Importacion::~Importacion() {
    descartar();
}

// Only the entries made from rows are wiped; the stored entries the changes name are never
// touched.
void Importacion::descartar() {
    for (const std::shared_ptr<Entrada>& entrada : nuevas)
        entrada->borrarTextos();
    nuevas.clear();
    for (const Cambio& cambio : cambiadas) {
        if (cambio.fila)
            cambio.fila->borrarTextos();
    }
    cambiadas.clear();
}

QString textoDeNoRegular(const QString& ruta) {
    return QStringLiteral("[6864072900] ") + ruta +
           QStringLiteral(" no es un archivo normal, sino una carpeta, una tubería o un dispositivo: no se lee.");
}

ArchivoAImportar leerArchivo(const QString& ruta, SistemaDeArchivos& sistema) {
    // One buffer, of the file's size: the seam reads straight into it.
    QByteArray datos;
    // The guard runs on every exit, the throws below included, so the bytes are wiped however the
    // read ends.
    const auto borrarDatos = qScopeGuard([&] { memoria::borrar(datos); });
    if (const int error = sistema.leer(ruta, datos); error != 0) {
        REGISTRO(QStringLiteral("[1691189524] No se pudo leer el archivo a importar: ") + textoDeErrno(error));
        if (archivo::noEsArchivoRegular(error))
            throw Fallo(Fallo::Tipo::sistemaDeArchivos, textoDeNoRegular(ruta), Fallo::Texto::paraElUsuario);
        // A missing file gets its own type (noExiste); any other errno is a file-system failure.
        throw Fallo(error == ENOENT ? Fallo::Tipo::noExiste : Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("No se pudo leer el archivo ") + ruta + QLatin1Char('.'),
                    Fallo::Texto::paraElUsuario);
    }

    std::vector<QStringList> filas = csv::leer(datos);
    // Registered right after parsing, so the rows are wiped even when the header is rejected.
    const auto borrarFilas = qScopeGuard([&] { csv::borrar(filas); });
    // An empty file has no first row, so it takes the same unrecognised-format path as an unknown
    // header.
    const std::optional<FormatoCsv> formato = filas.empty() ? std::nullopt : FormatoCsv::detectar(filas.front());
    if (!formato)
        throw Fallo(Fallo::Tipo::tipoDeDato,
                    QStringLiteral("Formato de CSV no reconocido: la primera fila no es la cabecera de una "
                                   "exportación de KeePassXC, Bitwarden, Chromium, Firefox ni Norvalia."),
                    Fallo::Texto::paraElUsuario);
    ArchivoAImportar leido;
    leido.formato = formato->nombre();
    leido.campos = formato->campos();
    // The header takes no slot. filas is not empty here, so size() - 1 cannot wrap.
    leido.entradas.reserve(filas.size() - 1);
    for (std::size_t i = 1; i < filas.size(); ++i) {
        // Row 0 is the header and is skipped. A row that leer rejects, such as a Bitwarden card,
        // only raises noAdmitidas.
        if (std::optional<CamposDeEntrada> campos = formato->leer(filas[i]))
            leido.entradas.push_back(std::move(*campos));
        else
            ++leido.noAdmitidas;
    }
    return leido;
}

Importacion preparar(const BaseDeDatos& baseDeDatos, const QString& rutaDeDirectorioDeIconos,
                     const ArchivoAImportar& archivo) {
    const CamposQueTrae& campos = archivo.campos;
    // The stored entries by the name rows give them, in the vault's order.
    std::map<Nombre, std::vector<const Entrada*>> guardadas;
    // Rows without an entry, such as groups, are skipped. Entries sharing a name stay in vault
    // order in one vector.
    for (int fila = 0; fila < baseDeDatos.cantidad(); ++fila) {
        if (const Entrada* e = baseDeDatos.elemento(fila).entrada.get())
            guardadas[nombreDe(e->titulo, e->nombreDeUsuario, e->url)].push_back(e);
    }
    // nullptr when no stored entry has the row's name.
    const auto guardadasCon = [&](const CamposDeEntrada& fila) -> const std::vector<const Entrada*>* {
        const auto it =
            guardadas.find(nombreDe(fila[&Entrada::titulo], fila[&Entrada::nombreDeUsuario], fila[&Entrada::url]));
        return it == guardadas.end() ? nullptr : &it->second;
    };

    // First the rows that a stored entry holds already, so that a changed row is never paired with an
    // entry that a later row of the file finds unchanged.
    std::set<const Entrada*> emparejadas;
    std::vector<bool> guardada(archivo.entradas.size(), false);
    // Example: stored A has password x, and the file has (A, y) and then (A, x). This pass marks
    // the second row as held and claims A. In the loop below, the first row then finds A claimed
    // and becomes new, instead of pairing with A and sending the second row to "nuevas".
    for (std::size_t i = 0; i < archivo.entradas.size(); ++i) {
        if (const std::vector<const Entrada*>* candidatas = guardadasCon(archivo.entradas[i])) {
            for (const Entrada* e : *candidatas) {
                // A row equal to a candidate in every carried field claims it. A later identical
                // row may claim the same entry again, and both count as duplicates.
                if (diferencias(*e, archivo.entradas[i], campos).isEmpty()) {
                    guardada[i] = true;
                    emparejadas.insert(e);
                    break;
                }
            }
        }
    }

    Importacion importacion;
    importacion.formato = archivo.formato;
    importacion.campos = campos;
    importacion.noAdmitidas = archivo.noAdmitidas;
    std::set<Identidad> vistas;
    for (std::size_t i = 0; i < archivo.entradas.size(); ++i) {
        const CamposDeEntrada& fila = archivo.entradas[i];
        // The insert runs before guardada[i] is checked, so a row already stored still records its
        // identity, and a later identical row counts as a duplicate too.
        if (!vistas.insert(identidadDe(fila)).second || guardada[i]) {
            ++importacion.duplicadas;
            continue;
        }
        const Entrada* pareja = nullptr;
        if (const std::vector<const Entrada*>* candidatas = guardadasCon(fila)) {
            // The first candidate, in vault order, that no earlier row has claimed.
            const auto libre = std::find_if(candidatas->begin(), candidatas->end(),
                                            [&](const Entrada* e) { return !emparejadas.contains(e); });
            if (libre != candidatas->end())
                pareja = *libre;
        }
        // No candidate, or all of them claimed: the row becomes a new entry.
        if (!pareja) {
            importacion.nuevas.push_back(entradaDe(fila, rutaDeDirectorioDeIconos));
            continue;
        }
        // Claiming the entry sends the next row with this name to the next candidate, or to
        // "nuevas".
        emparejadas.insert(pareja);
        importacion.cambiadas.push_back(
            {pareja->identificador, entradaDe(fila, rutaDeDirectorioDeIconos), diferencias(*pareja, fila, campos)});
    }
    return importacion;
}

std::optional<QString> importar(EstadoGeneral& estado, Importacion& importacion, Cambiadas cambiadas) {
    // A copy of the pointers: until the store succeeds, importacion.nuevas still owns the entries,
    // so a failure leaves the import ready for another try.
    std::vector<std::shared_ptr<Entrada>> nuevas = importacion.nuevas;
    // The updated entries: each stored entry's texts, with the file's in the fields it carries.
    std::vector<std::shared_ptr<Entrada>> reemplazos;
    // Runs on every return, failures included.
    const auto borrarReemplazos = qScopeGuard([&] {
        for (const std::shared_ptr<Entrada>& reemplazo : reemplazos)
            reemplazo->borrarTextos();
    });
    const BaseDeDatos& baseDeDatos = estado.baseDeDatosActual();
    for (const Importacion::Cambio& cambio : importacion.cambiadas) {
        if (cambiadas == Cambiadas::agregar) {
            nuevas.push_back(cambio.fila);
            continue;
        }
        if (cambiadas == Cambiadas::omitir)
            continue;
        // The entry may have left the vault since preparar. Returning here, before anything is
        // stored, keeps the all-or-none rule.
        const int fila = baseDeDatos.filaDeEntrada(cambio.identificador);
        if (fila < 0) {
            REGISTRO(QStringLiteral("[5173920486] La entrada a actualizar ya no está en la base de datos"));
            return QStringLiteral("[5173920486] Ocurrió un error");
        }
        const Entrada& guardada = *baseDeDatos.elemento(fila).entrada;
        // Every field starts as the stored entry's. Then only the carried fields take the row's
        // texts: a Firefox row changes title, user name, password and URL, and keeps the stored
        // notes and group.
        auto reemplazo = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
        for (const CampoDeEntrada& campo : camposDeEntrada)
            (*reemplazo).*campo.miembro = guardada.*campo.miembro;
        for (std::size_t i = 0; i < camposDelCsv.size(); ++i) {
            if (importacion.campos.test(i))
                (*reemplazo).*camposDelCsv[i].miembro = (*cambio.fila).*camposDelCsv[i].miembro;
        }
        reemplazos.push_back(std::move(reemplazo));
    }
    std::optional<QString> fallo;
    // With replacements, one call stores both updates and new entries. With neither kind, nothing
    // is called, nothing is written and the result is no failure.
    if (!reemplazos.empty())
        fallo = estado.actualizarYAgregarEntradas(reemplazos, std::move(nuevas));
    else if (!nuevas.empty())
        fallo = estado.agregarEntradas(std::move(nuevas));
    if (fallo)
        return fallo;
    // The vault holds the new entries now, and the changed rows it took as new: they are no longer
    // the import's to wipe.
    importacion.nuevas.clear();
    if (cambiadas == Cambiadas::agregar)
        importacion.cambiadas.clear();
    importacion.descartar();
    return std::nullopt;
}

QString recuento(const Importacion& importacion, Cambiadas cambiadas, bool prueba) {
    const auto cambios = static_cast<qsizetype>(importacion.cambiadas.size());
    // Example: 3 new rows and 2 changed ones give "Importadas: 5." with "agregar", and
    // "Importadas: 3. Actualizadas: 2." with "actualizar". With no changes there is no middle
    // count.
    const qsizetype nuevas =
        static_cast<qsizetype>(importacion.nuevas.size()) + (cambiadas == Cambiadas::agregar ? cambios : 0);
    QString texto = (prueba ? QStringLiteral("Se importarían: ") : QStringLiteral("Importadas: ")) +
                    QString::number(nuevas) + QLatin1Char('.');
    if (cambios > 0 && cambiadas == Cambiadas::actualizar)
        texto += (prueba ? QStringLiteral(" Se actualizarían: ") : QStringLiteral(" Actualizadas: ")) +
                 QString::number(cambios) + QLatin1Char('.');
    else if (cambios > 0 && cambiadas == Cambiadas::omitir)
        texto += QStringLiteral(" Omitidas con cambios: ") + QString::number(cambios) + QLatin1Char('.');
    return texto + QStringLiteral(" Omitidas por duplicadas: ") + QString::number(importacion.duplicadas) +
           QStringLiteral(". Omitidas por tipo no admitido: ") + QString::number(importacion.noAdmitidas) +
           QLatin1Char('.');
}

Exportacion exportar(const BaseDeDatos& baseDeDatos) {
    Exportacion exportacion;
    // cabeceraDeNorvalia ends in a NUL, so the constructor reads the header up to it.
    exportacion.texto = QByteArray(cabeceraDeNorvalia.data());
    exportacion.texto.append('\n');
    // The texts of one entry, shared with it: the list holds no text of its own.
    QStringList campos;
    campos.reserve(camposDelCsv.size());
    for (int fila = 0; fila < baseDeDatos.cantidad(); ++fila) {
        // Rows without an entry, such as groups, get no line.
        if (const Entrada* e = baseDeDatos.elemento(fila).entrada.get()) {
            campos.clear();
            for (const CampoDeEntrada& campo : camposDelCsv)
                campos.append(e->*campo.miembro);
            csv::escribirFila(exportacion.texto, campos);
            // The count is per field, so an entry with two fields that look like formulas adds 2.
            exportacion.formulas += static_cast<int>(std::count_if(campos.begin(), campos.end(), pareceFormula));
            ++exportacion.entradas;
        }
    }
    return exportacion;
}

QString avisoDeFormulas(int cantidad) {
    // Only 1 takes the singular; any other number, 0 included, takes the plural.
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

void escribirArchivoNuevo(const QString& ruta, const QByteArray& datos, SistemaDeArchivos& sistema) {
    int descriptor = -1;
    if (const int error = sistema.crearNuevo(ruta, descriptor); error != 0) {
        // Something already at the destination is reported without logging and without touching
        // it.
        if (error == EEXIST)
            throw Fallo(Fallo::Tipo::yaExiste, textoDeYaExiste(ruta), Fallo::Texto::paraElUsuario);
        REGISTRO(QStringLiteral("[1946027385] No se pudo crear el archivo de exportación: ") + textoDeErrno(error));
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("[1946027385] No se pudo crear el archivo ") + ruta + QLatin1Char('.'),
                    Fallo::Texto::paraElUsuario);
    }
    // The first error wins. Closing still runs after a failed write or sync, so the descriptor is
    // always released, and a close error counts only when nothing failed before.
    int error = sistema.escribir(descriptor, datos);
    if (error == 0)
        error = sistema.sincronizar(descriptor);
    if (const int cierre = sistema.cerrar(descriptor); cierre != 0 && error == 0)
        error = cierre;
    if (error != 0) {
        static_cast<void>(sistema.borrar(ruta));
        REGISTRO(QStringLiteral("[5820461937] No se pudo escribir el archivo de exportación: ") + textoDeErrno(error));
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("[5820461937] No se pudo escribir el archivo ") + ruta +
                        QStringLiteral("; se ha borrado."),
                    Fallo::Texto::paraElUsuario);
    }
}

} // namespace intercambio
