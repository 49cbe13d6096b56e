#include "intercambio/formatos_csv.h"

#include "base/memoria.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// One row's fields by the lower-case names of its file's columns.
class Fila {
public:
    Fila(const QStringList& columnas, const QStringList& campos) : _columnas(columnas), _campos(campos) {}

    // The field under "columna"; "" when the file has no such column or the row stops short of it.
    QString operator[](const char* columna) const {
        const qsizetype i = _columnas.indexOf(QLatin1String(columna));
        return i >= 0 && i < _campos.size() ? _campos[i] : QString();
    }

private:
    const QStringList& _columnas;
    const QStringList& _campos;
};

// A title for a row that has none: the site's host, else the address, else the user name.
QString tituloPara(const QString& nombre, const QString& url, const QString& usuario) {
    if (!nombre.trimmed().isEmpty())
        return nombre;
    // In Unicode whatever the domain: Qt keeps the ASCII form outside a list of top-level domains.
    const QString host =
        QUrl::fromAce(QUrl(url.trimmed()).host(QUrl::FullyEncoded).toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (!host.isEmpty())
        return host;
    if (!url.trimmed().isEmpty())
        return url;
    if (!usuario.trimmed().isEmpty())
        return usuario;
    return QStringLiteral("Sin título");
}

// One line of the notes: "valor" as it is or, with a name, as "Nombre: valor"; none when "valor" is empty.
struct Linea {
    const char* nombre;
    QStringView valor;
};

// The non-empty "lineas" joined by line breaks, written into one buffer of the final size: growing
// it, or joining temporary strings, would free copies of a TOTP secret unwiped.
QString lineasDeNotas(std::initializer_list<Linea> lineas) {
    const auto separador = QStringLiteral(": ");
    qsizetype tamano = 0;
    for (const Linea& l : lineas) {
        if (!l.valor.isEmpty())
            tamano += (tamano > 0 ? 1 : 0) + (l.nombre ? qstrlen(l.nombre) + separador.size() : 0) + l.valor.size();
    }
    if (tamano == 0)
        return QString();
    QString notas;
    notas.reserve(tamano);
    for (const Linea& l : lineas) {
        if (l.valor.isEmpty())
            continue;
        if (!notas.isEmpty())
            notas.append(QLatin1Char('\n'));
        if (l.nombre)
            notas.append(QLatin1String(l.nombre)).append(separador);
        notas.append(l.valor);
    }
    return notas;
}

// KeePassXC writes the group's path from the database's root group, as "Root/Correo/Trabajo"; the
// entry's group is the path below the root, "" for an entry in the root itself.
QString sinGrupoRaiz(const QString& ruta) {
    const qsizetype barra = ruta.indexOf(QLatin1Char('/'));
    return barra < 0 ? QString() : ruta.mid(barra + 1);
}

std::optional<CamposDeEntrada> deNorvalia(const Fila& f) {
    return CamposDeEntrada{f["titulo"], f["nombredeusuario"], f["clave"], f["correoelectronico"],
                           f["url"],    f["notas"],           f["grupo"]};
}

std::optional<CamposDeEntrada> deKeePassXC(const Fila& f) {
    return CamposDeEntrada{tituloPara(f["title"], f["url"], f["username"]),
                           f["username"],
                           f["password"],
                           QString(),
                           f["url"],
                           lineasDeNotas({{nullptr, f["notes"]}, {"TOTP", f["totp"]}}),
                           sinGrupoRaiz(f["group"])};
}

std::optional<CamposDeEntrada> deBitwarden(const Fila& f) {
    if (f["type"].compare(QLatin1String("login"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return CamposDeEntrada{tituloPara(f["name"], f["login_uri"], f["login_username"]),
                           f["login_username"],
                           f["login_password"],
                           QString(),
                           f["login_uri"],
                           lineasDeNotas({{nullptr, f["notes"]}, {nullptr, f["fields"]}, {"TOTP", f["login_totp"]}}),
                           f["folder"]};
}

std::optional<CamposDeEntrada> deFirefox(const Fila& f) {
    return CamposDeEntrada{tituloPara(QString(), f["url"], f["username"]),
                           f["username"],
                           f["password"],
                           QString(),
                           f["url"],
                           QString(),
                           QString()};
}

std::optional<CamposDeEntrada> deChromium(const Fila& f) {
    return CamposDeEntrada{tituloPara(f["name"], f["url"], f["username"]),
                           f["username"],
                           f["password"],
                           QString(),
                           f["url"],
                           f["note"],
                           QString()};
}

struct Descripcion {
    const char* nombre;
    // Every one of these lower-case columns, separated by commas, must be in the header.
    const char* columnas;
    std::optional<CamposDeEntrada> (*leer)(const Fila&);
};

// Most particular first: Bitwarden's header also has "name", Chromium's and Firefox's share three.
constexpr std::array<Descripcion, 5> formatos = {{
    {"Norvalia", "titulo,nombredeusuario,clave,correoelectronico,url,notas,grupo", deNorvalia},
    {"KeePassXC", "group,title,username,password,url,notes", deKeePassXC},
    {"Bitwarden", "type,name,login_uri,login_username,login_password", deBitwarden},
    {"Firefox", "url,username,password,httprealm,formactionorigin", deFirefox},
    {"Chromium", "name,url,username,password", deChromium},
}};

} // namespace

FormatoCsv::FormatoCsv(std::size_t formato, QStringList columnas) : _formato(formato), _columnas(std::move(columnas)) {}

std::optional<FormatoCsv> FormatoCsv::detectar(const QStringList& cabecera) {
    QStringList columnas;
    for (const QString& columna : cabecera)
        columnas.append(QString(columna).remove(QChar(0xFEFF)).trimmed().toLower());
    for (std::size_t i = 0; i < formatos.size(); ++i) {
        const QStringList necesarias = QString::fromLatin1(formatos[i].columnas).split(QLatin1Char(','));
        if (std::all_of(necesarias.begin(), necesarias.end(), [&](const QString& c) { return columnas.contains(c); }))
            return FormatoCsv(i, columnas);
    }
    return std::nullopt;
}

QString FormatoCsv::nombre() const {
    return QLatin1String(formatos[_formato].nombre);
}

void CamposDeEntrada::borrar() {
    for (QString* campo : {&titulo, &nombreDeUsuario, &clave, &correoElectronico, &url, &notas, &grupo}) {
        memoria::borrar(*campo);
        campo->clear();
    }
}

std::optional<CamposDeEntrada> FormatoCsv::leer(const QStringList& fila) const {
    return formatos[_formato].leer(Fila(_columnas, fila));
}
