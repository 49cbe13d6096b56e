#include "intercambio/intercambio.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "base/registro.h"
#include "basededatos.h"
#include "intercambio/texto_csv.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace intercambio {
namespace {

// What makes two entries the same for import.
using Identidad = std::array<QString, 4>;

Identidad identidadDe(const QString& titulo, const QString& usuario, const QString& clave, const QString& url) {
    return {titulo, usuario, clave, url};
}

QString textoDeErrno(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool pareceFormula(const QString& campo) {
    return campo.startsWith(QLatin1Char('=')) || campo.startsWith(QLatin1Char('+')) ||
           campo.startsWith(QLatin1Char('-')) || campo.startsWith(QLatin1Char('@'));
}

void borrarCampos(std::vector<CamposDeEntrada>& entradas) {
    for (CamposDeEntrada& campos : entradas)
        campos.borrar();
    entradas.clear();
}

} // namespace

ArchivoAImportar::ArchivoAImportar(ArchivoAImportar&& otro) noexcept
    : formato(std::move(otro.formato)), entradas(std::exchange(otro.entradas, {})), noAdmitidas(otro.noAdmitidas) {}

ArchivoAImportar& ArchivoAImportar::operator=(ArchivoAImportar&& otro) noexcept {
    if (this != &otro) {
        borrarCampos(entradas);
        formato = std::move(otro.formato);
        entradas = std::exchange(otro.entradas, {});
        noAdmitidas = otro.noAdmitidas;
    }
    return *this;
}

ArchivoAImportar::~ArchivoAImportar() {
    borrarCampos(entradas);
}

Importacion::Importacion(Importacion&& otra) noexcept
    : formato(std::move(otra.formato)), nuevas(std::exchange(otra.nuevas, {})), duplicadas(otra.duplicadas),
      noAdmitidas(otra.noAdmitidas) {}

Importacion& Importacion::operator=(Importacion&& otra) noexcept {
    if (this != &otra) {
        descartar();
        formato = std::move(otra.formato);
        nuevas = std::exchange(otra.nuevas, {});
        duplicadas = otra.duplicadas;
        noAdmitidas = otra.noAdmitidas;
    }
    return *this;
}

Importacion::~Importacion() {
    descartar();
}

void Importacion::descartar() {
    for (const std::shared_ptr<Entrada>& entrada : nuevas)
        entrada->borrarTextos();
    nuevas.clear();
}

QString textoDeNoRegular(const QString& ruta) {
    return QStringLiteral("[6864072900] ") + ruta +
           QStringLiteral(" no es un archivo normal, sino una carpeta, una tubería o un dispositivo: no se lee.");
}

ArchivoAImportar leerArchivo(const QString& ruta, SistemaDeArchivos& sistema) {
    // One buffer, of the file's size: the seam reads straight into it.
    QByteArray datos;
    const auto borrarDatos = qScopeGuard([&] { memoria::borrar(datos); });
    if (const int error = sistema.leer(ruta, datos); error != 0) {
        REGISTRO(QStringLiteral("[1691189524] No se pudo leer el archivo a importar: ") + textoDeErrno(error));
        if (archivo::noEsArchivoRegular(error))
            throw Fallo(Fallo::Tipo::sistemaDeArchivos, textoDeNoRegular(ruta), Fallo::Texto::paraElUsuario);
        throw Fallo(error == ENOENT ? Fallo::Tipo::noExiste : Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("No se pudo leer el archivo ") + ruta + QLatin1Char('.'),
                    Fallo::Texto::paraElUsuario);
    }

    std::vector<QStringList> filas = csv::leer(datos);
    const auto borrarFilas = qScopeGuard([&] { csv::borrar(filas); });
    const std::optional<FormatoCsv> formato = filas.empty() ? std::nullopt : FormatoCsv::detectar(filas.front());
    if (!formato)
        throw Fallo(Fallo::Tipo::tipoDeDato,
                    QStringLiteral("Formato de CSV no reconocido: la primera fila no es la cabecera de una "
                                   "exportación de KeePassXC, Bitwarden, Chromium, Firefox ni Norvalia."),
                    Fallo::Texto::paraElUsuario);
    ArchivoAImportar leido;
    leido.formato = formato->nombre();
    leido.entradas.reserve(filas.size() - 1);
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
    std::set<Identidad> vistas;
    for (int fila = 0; fila < baseDeDatos.cantidad(); ++fila) {
        if (const Entrada* e = baseDeDatos.elemento(fila).entrada.get())
            vistas.insert(identidadDe(e->titulo, e->nombreDeUsuario, e->clave, e->url));
    }
    Importacion importacion;
    importacion.formato = archivo.formato;
    importacion.noAdmitidas = archivo.noAdmitidas;
    for (const CamposDeEntrada& campos : archivo.entradas) {
        Identidad identidad = identidadDe(campos[&Entrada::titulo], campos[&Entrada::nombreDeUsuario],
                                          campos[&Entrada::clave], campos[&Entrada::url]);
        if (!vistas.insert(std::move(identidad)).second) {
            ++importacion.duplicadas;
            continue;
        }
        auto entrada = std::make_shared<Entrada>(rutaDeDirectorioDeIconos);
        for (std::size_t i = 0; i < camposDelCsv.size(); ++i)
            (*entrada).*camposDelCsv[i].miembro = campos.textos[i];
        importacion.nuevas.push_back(std::move(entrada));
    }
    return importacion;
}

QString recuento(const Importacion& importacion, bool prueba) {
    const QString resto = QStringLiteral(". Omitidas por duplicadas: ") + QString::number(importacion.duplicadas) +
                          QStringLiteral(". Omitidas por tipo no admitido: ") +
                          QString::number(importacion.noAdmitidas) + QLatin1Char('.');
    const QString cantidad = QString::number(importacion.nuevas.size());
    return (prueba ? QStringLiteral("Se importarían: ") : QStringLiteral("Importadas: ")) + cantidad + resto;
}

Exportacion exportar(const BaseDeDatos& baseDeDatos) {
    Exportacion exportacion;
    exportacion.texto = QByteArray(cabeceraDeNorvalia.data());
    exportacion.texto.append('\n');
    // The texts of one entry, shared with it: the list holds no text of its own.
    QStringList campos;
    campos.reserve(camposDelCsv.size());
    for (int fila = 0; fila < baseDeDatos.cantidad(); ++fila) {
        if (const Entrada* e = baseDeDatos.elemento(fila).entrada.get()) {
            campos.clear();
            for (const CampoDeEntrada& campo : camposDelCsv)
                campos.append(e->*campo.miembro);
            csv::escribirFila(exportacion.texto, campos);
            exportacion.formulas += static_cast<int>(std::count_if(campos.begin(), campos.end(), pareceFormula));
            ++exportacion.entradas;
        }
    }
    return exportacion;
}

QString avisoDeFormulas(int cantidad) {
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
        if (error == EEXIST)
            throw Fallo(Fallo::Tipo::yaExiste, textoDeYaExiste(ruta), Fallo::Texto::paraElUsuario);
        REGISTRO(QStringLiteral("[1946027385] No se pudo crear el archivo de exportación: ") + textoDeErrno(error));
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("[1946027385] No se pudo crear el archivo ") + ruta + QLatin1Char('.'),
                    Fallo::Texto::paraElUsuario);
    }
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
