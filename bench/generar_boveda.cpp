// Makes a vault of generated entries for the command-line benchmark, and the same entries as a
// KeePass 2 XML file for keepassxc-cli to import, so that both programs list the same work.
// Usage: generar_boveda CARPETA_DE_DATOS CANTIDAD [ARCHIVO.xml]; the master password is the first line
// of standard input.

#include "datos_bench.h"
#include "estado.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamWriter>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Writes the entries as a KeePass 2 XML tree, KeePassFile, Root and a single Group named Root,
// with each entry as five String elements, each a Key and a Value.
void escribirXml(const QString& ruta, const std::vector<std::shared_ptr<Entrada>>& entradas) {
    QFile archivo(ruta);
    // NewOnly makes the open fail when the file already exists, so an existing XML is never
    // overwritten.
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("no se pudo crear el XML");
    QXmlStreamWriter xml(&archivo);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("KeePassFile"));
    xml.writeStartElement(QStringLiteral("Root"));
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("Name"), QStringLiteral("Root"));
    for (const auto& e : entradas) {
        xml.writeStartElement(QStringLiteral("Entry"));
        // The five KeePass standard keys, each paired with the entry field it takes. Each key is a
        // C string, made into text with fromLatin1 below.
        for (const auto& [clave, valor] :
             {std::pair{"Title", e->titulo}, std::pair{"UserName", e->nombreDeUsuario}, std::pair{"Password", e->clave},
              std::pair{"URL", e->url}, std::pair{"Notes", e->notas}}) {
            xml.writeStartElement(QStringLiteral("String"));
            xml.writeTextElement(QStringLiteral("Key"), QString::fromLatin1(clave));
            xml.writeTextElement(QStringLiteral("Value"), valor);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    // QXmlStreamWriter records a failed device write in hasError instead of throwing; the flush
    // also catches a failure on what was still buffered.
    if (xml.hasError() || !archivo.flush())
        throw std::runtime_error("no se pudo escribir el XML");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication aplicacion(argc, argv);
    const QStringList argumentos = QCoreApplication::arguments();
    // The list includes the program's name, so a folder and a count with an optional XML path give
    // a size of 3 or 4.
    if (argumentos.size() < 3 || argumentos.size() > 4) {
        std::fprintf(stderr, "uso: generar_boveda CARPETA_DE_DATOS CANTIDAD [ARCHIVO.xml] < clave\n");
        return 2;
    }
    std::string clave;
    // At the end of input, getline leaves clave empty, and the vault is created with that
    // password.
    std::getline(std::cin, clave);
    try {
        EstadoGeneral estado(argumentos[1]);
        if (estado.mensajeDeError())
            throw std::runtime_error(estado.mensajeDeError()->toStdString());
        estado.crearBaseDeDatosPrincipal(QString::fromStdString(clave));
        std::vector<std::shared_ptr<Entrada>> entradas;
        // toInt gives 0 for a count that is not a number, so no entries are generated then.
        for (int n = 0; n < argumentos[2].toInt(); ++n)
            entradas.push_back(datos_bench::entrada(n, estado.rutaDeDirectorioDeIconos()));
        // The XML is written before agregarEntradas runs, so it exists even when adding to the
        // vault fails.
        if (argumentos.size() == 4)
            escribirXml(argumentos[3], entradas);
        // agregarEntradas reports failure as an optional message, not an exception; rethrowing it
        // sends it down the same exit-1 path.
        if (const std::optional<QString> error = estado.agregarEntradas(entradas))
            throw std::runtime_error(error->toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generar_boveda: %s\n", e.what());
        return 1;
    }
    return 0;
}
