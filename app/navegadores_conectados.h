// The browsers connected to this vault and the answers the user gave them, kept in datos/navegador.json
// (owner-only, replaced atomically through the file system seam). The file holds no secret: a random
// identifier for the vault's hash, each browser's name, public identification key and connection date,
// and, per entry and site, whether a browser may use the entry there. Nothing is written until a browser
// first asks for something. Every call reads the file again, so that two objects over the same file (the
// browser link and the sheet that lists the browsers) never disagree. UI thread.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class SistemaDeArchivos;

class NavegadoresConectados {
public:
    NavegadoresConectados(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta);

    struct Navegador {
        QString nombre;
        QString clave; // base64
        QDateTime fecha;
    };

    // The vault's hash for the browsers: hex SHA-256 of the file's random identifier, which is made and
    // saved on first use. Throws Fallo when the file cannot be read or saved.
    QString hash();

    // Every one of them, read from the file; throws Fallo when it cannot be read.
    std::vector<Navegador> navegadores();

    // Connects a browser under "nombre", or under "nombre 2", "nombre 3"… when that name is taken, and
    // saves. Returns the name given. Throws Fallo; nothing changes then.
    QString conectar(const QString& nombre, const QString& clave);
    // Whether a browser "nombre" is connected with the key "clave" (base64), compared in constant time.
    bool conectado(const QString& nombre, const QString& clave);
    // Removes the browser "nombre" and saves. Throws Fallo.
    void desconectar(const QString& nombre);

    // The answer kept for entry "entrada" on "sitio", or nothing when none was given.
    std::optional<bool> permiso(const QString& entrada, const QString& sitio);
    // Whether the entry was allowed on some site.
    bool permitidaEnAlgunSitio(const QString& entrada);
    // Keeps the answer and saves. Throws Fallo.
    void recordar(const QString& entrada, const QString& sitio, bool permitido);

private:
    // The file's content; a missing file is an empty object.
    QJsonObject _datos();
    void _guardar(const QJsonObject& datos);

    std::shared_ptr<SistemaDeArchivos> _sistema;
    QString _ruta;
};
