// Offline lookups in a local copy of the public "Pwned Passwords" list of SHA-1 hashes ordered by hash:
// lines "HASH:VECES", HASH being 40 hexadecimal digits and VECES how often the password was seen. The
// file may hold tens of GB: each lookup is a binary search over its byte offsets that reads a few small
// blocks, never the whole file. Nothing goes over the network. One object per thread.
//
// The order cannot be checked ahead without reading everything, so every line a lookup reads is checked
// against the lines read before it in that lookup: a line out of its form or out of order refuses the
// file (Fallo with the text to show), and a file sorted wrongly far from where the lookups went may go
// unnoticed.
#pragma once

#include "base/sistema_de_archivos.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class ListaDeFiltraciones {
public:
    // Opens the file at "ruta" and checks that its first and last lines have the form and come in order.
    // Throws Fallo with the text to show: one that cannot be opened or read, one that is no regular file
    // (a folder, a named pipe or a device, refused without waiting on it), one that is not in the form,
    // or one that is not sorted.
    explicit ListaDeFiltraciones(const QString& ruta,
                                 std::shared_ptr<SistemaDeArchivos> sistema = SistemaDeArchivos::real());
    ~ListaDeFiltraciones();
    ListaDeFiltraciones(const ListaDeFiltraciones&) = delete;
    ListaDeFiltraciones& operator=(const ListaDeFiltraciones&) = delete;

    // How many times the list saw "clave" (the SHA-1 of its UTF-8 bytes), 0 when it is not listed. The
    // copies it makes of the password and of its hash are wiped. Throws Fallo as the constructor does.
    qint64 veces(const QString& clave);

    // The same for a hash given as 40 hexadecimal digits, in either case.
    qint64 vecesDeHuella(const QByteArray& huella);

    // The texts of the refusals.
    static const QString textoIlegible;
    static const QString textoNoRegular;
    static const QString textoDeFormato;
    static const QString textoDeOrden;

private:
    struct Linea {
        qint64 inicio = 0;
        qint64 fin = 0;    // just past its line break, or the file's end
        QByteArray huella; // upper case
        qint64 veces = 0;
    };

    // The first line that starts at or after "posicion", or nothing when none does.
    std::optional<Linea> _lineaDesde(qint64 posicion);
    // The line that starts at "inicio" of "datos", which were read from offset "base".
    Linea _lineaEn(const QByteArray& datos, qint64 base, qsizetype inicio) const;
    QByteArray _leer(qint64 desplazamiento, qint64 cuantos);

    std::shared_ptr<SistemaDeArchivos> _sistema;
    int _descriptor = -1;
    qint64 _tamano = 0;
};
