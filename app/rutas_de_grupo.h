// Groups as the home screen's filter and the entry form offer them. An entry's `grupo` is read as a
// path of names separated by "/" ("Banco/Personal" is "Personal" inside "Banco"), with the blanks
// around each name and the empty names left out; the stored text itself is never changed. The vault's
// groups are the titles of its group elements and the groups of its entries, each with every path
// above it. Any thread, on a document no other thread changes meanwhile.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

class BaseDeDatos;

namespace rutas_de_grupo {

// "grupo" as a path: " Banco / Personal " and "Banco//Personal/" give "Banco/Personal"; a blank text
// gives "". A text already in that form comes back shared, without a copy.
QString normalizar(const QString& grupo);

// Whether an entry whose group is "ruta" is in the group "elegido", both given by normalizar(): the
// same path, or one below it ("Banco/Personal" is in "Banco", "Bancos" is not). Every entry is in "".
bool dentroDe(QStringView ruta, QStringView elegido);

struct Grupo {
    QString ruta;    // normalised path
    QString nombre;  // its last name
    int profundidad; // 0 for a name without a path above it
    int entradas;    // the entries in it or below it
    bool operator==(const Grupo&) const = default;
};

struct Grupos {
    int entradas = 0; // every entry of the document
    // Each path once, parents before their children, names of one level in folded order (see plegar),
    // then exact order for names that fold alike.
    std::vector<Grupo> lista;
};

// The groups of "baseDeDatos", counted.
Grupos listar(const BaseDeDatos& baseDeDatos);

} // namespace rutas_de_grupo
