// The browsers connected to this vault and the answers the user gave each of them, kept in
// datos/navegador.json (owner-only, replaced atomically through the file system seam). The file holds no
// secret: a random identifier for the vault's hash and, per browser, its name, public identification key,
// connection date and, per entry and site, whether that browser may use the entry there. Answers of files
// written before they were kept per browser (a list beside the browsers) grant nothing: they are dropped
// on reading and gone from the file at its next write. Nothing is written until a browser first asks for
// something.
//
// The file is read once, at the first call, and kept in memory; every change is written through, and a
// write that fails leaves the memory as it was. So one object must serve every reader of the file in the
// process (the browser link hands its own to the sheet that lists the browsers). UI thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class SistemaDeArchivos;

class NavegadoresConectados {
public:
    NavegadoresConectados(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta);
    NavegadoresConectados(const NavegadoresConectados&) = delete;
    NavegadoresConectados& operator=(const NavegadoresConectados&) = delete;

    // The user's answer for one entry on one site.
    struct Respuesta {
        QString entrada; // the entry's identifier
        QString sitio;
        bool permitido = false;
    };

    struct Navegador {
        QString nombre;
        QString clave; // base64
        QDateTime fecha;
        // In the order given.
        std::vector<Respuesta> respuestas;
    };

    // The vault's hash for the browsers: hex SHA-256 of the file's random identifier, which is made and
    // saved on first use. Throws Fallo when the file cannot be read or saved.
    QString hash();

    // Every one of them, in the order connected; valid until the next change. Throws Fallo when the file
    // cannot be read.
    const std::vector<Navegador>& navegadores();

    // Connects a browser under "nombre", or under "nombre 2", "nombre 3"… when that name is taken, and
    // saves. Returns the name given. Throws Fallo; nothing changes then.
    QString conectar(const QString& nombre, const QString& clave);
    // Whether a browser "nombre" is connected with the key "clave" (base64), compared in constant time.
    // Throws Fallo when the file cannot be read.
    bool conectado(const QString& nombre, const QString& clave);
    // Removes the browser "nombre", with its answers, and saves. Throws Fallo; nothing changes then.
    void desconectar(const QString& nombre);

    // The browser "navegador" is named as connected; these throw Fallo when the file cannot be read.
    // The answer it was given for entry "entrada" on "sitio", or nothing when none was given.
    std::optional<bool> permiso(const QString& navegador, const QString& entrada, const QString& sitio);
    // Whether it was allowed the entry on some site.
    bool permitidaEnAlgunSitio(const QString& navegador, const QString& entrada);
    // Keeps its answer, in place of an earlier one for the same entry and site, and saves; nothing happens
    // when no browser "navegador" is connected. Throws Fallo; nothing changes then.
    void recordar(const QString& navegador, const QString& entrada, const QString& sitio, bool permitido);
    // Removes its answer for the entry on the site, if any, and saves. Throws Fallo; nothing changes then.
    void olvidar(const QString& navegador, const QString& entrada, const QString& sitio);

private:
    struct Datos {
        QString identificador;
        std::vector<Navegador> navegadores;
    };

    // The content, read from the file at the first call; a missing file is empty.
    Datos& _datos();
    // Writes "nuevos" and, once written, keeps them.
    void _guardar(Datos nuevos);

    std::shared_ptr<SistemaDeArchivos> _sistema;
    QString _ruta;
    std::optional<Datos> _cargados;
};
