/*
 * Reads a word list and keeps only its plain words. The file comes in whole through
 * archivo::leerTodo and is split into lines. Each line that passes esPalabraSencilla is kept once,
 * in file order. A read failure or an empty result gives nothing and a log line.
 */
#include "servicios/lista_de_palabras.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/registro.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr qsizetype letrasMinimas = 3;
constexpr qsizetype letrasMaximas = 9;

} // namespace

bool esPalabraSencilla(const QString& palabra) {
    return palabra.size() >= letrasMinimas && palabra.size() <= letrasMaximas &&
           std::all_of(palabra.cbegin(), palabra.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

QStringList palabrasSencillas(const QByteArray& contenido) {
    QStringList palabras;
    QSet<QString> vistas;
    // An empty line after a final "\n" fails the length test and is dropped, so a trailing newline
    // adds nothing.
    for (QString linea : QString::fromUtf8(contenido).split(u'\n')) {
        if (linea.endsWith(u'\r'))
            linea.chop(1);
        // The set gives fast repeat checks while the list keeps the first occurrence's place, e.g.
        // "casa, mesa, casa" gives "casa, mesa".
        if (esPalabraSencilla(linea) && !vistas.contains(linea)) {
            vistas.insert(linea);
            palabras.append(linea);
        }
    }
    return palabras;
}

std::optional<QStringList> leerListaDePalabras(SistemaDeArchivos& sistema, const QString& ruta) {
    try {
        QStringList palabras = palabrasSencillas(archivo::leerTodo(sistema, ruta));
        if (!palabras.isEmpty())
            return palabras;
        REGISTRO(QStringLiteral("[3318470952] La lista de palabras no tiene ninguna palabra sencilla: ") + ruta);
    } catch (const Fallo& f) {
        REGISTRO(QStringLiteral("[3318470952] No se pudo leer la lista de palabras: ") + f.texto());
    }
    return std::nullopt;
}
