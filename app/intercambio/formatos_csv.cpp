#include "intercambio/formatos_csv.h"

#include "base/memoria.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace {

// One row's fields by the lower-case names of its file's columns.
class Fila {
public:
    Fila(const QStringList& columnas, const QStringList& campos) : _columnas(columnas), _campos(campos) {}

    // The field under "columna"; "" when the file has no such column or the row stops short of it.
    QString operator[](std::string_view columna) const {
        const qsizetype i = _columnas.indexOf(QLatin1String(columna.data(), static_cast<qsizetype>(columna.size())));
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

// Norvalia's columns as detectar folds a header: the keys of camposDelCsv in lower case.
constexpr auto columnasDeNorvalia = detalle::cabecera<true>();

// The column of each field of camposDelCsv, in its order, within columnasDeNorvalia.
constexpr std::array<std::string_view, camposDelCsv.size()> nombresDeNorvalia = [] {
    std::array<std::string_view, camposDelCsv.size()> nombres{};
    std::string_view resto(columnasDeNorvalia.data());
    for (std::string_view& nombre : nombres) {
        const std::size_t coma = resto.find(',');
        nombre = resto.substr(0, coma);
        resto.remove_prefix(coma == std::string_view::npos ? resto.size() : coma + 1);
    }
    return nombres;
}();

std::optional<CamposDeEntrada> deNorvalia(const Fila& f) {
    CamposDeEntrada campos;
    for (std::size_t i = 0; i < campos.textos.size(); ++i)
        campos.textos[i] = f[nombresDeNorvalia[i]];
    return campos;
}

std::optional<CamposDeEntrada> deKeePassXC(const Fila& f) {
    CamposDeEntrada campos;
    campos[&Entrada::titulo] = tituloPara(f["title"], f["url"], f["username"]);
    campos[&Entrada::nombreDeUsuario] = f["username"];
    campos[&Entrada::clave] = f["password"];
    campos[&Entrada::url] = f["url"];
    campos[&Entrada::notas] = lineasDeNotas({{nullptr, f["notes"]}, {"TOTP", f["totp"]}});
    campos[&Entrada::grupo] = sinGrupoRaiz(f["group"]);
    return campos;
}

std::optional<CamposDeEntrada> deBitwarden(const Fila& f) {
    if (f["type"].compare(QLatin1String("login"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    CamposDeEntrada campos;
    campos[&Entrada::titulo] = tituloPara(f["name"], f["login_uri"], f["login_username"]);
    campos[&Entrada::nombreDeUsuario] = f["login_username"];
    campos[&Entrada::clave] = f["login_password"];
    campos[&Entrada::url] = f["login_uri"];
    campos[&Entrada::notas] = lineasDeNotas({{nullptr, f["notes"]}, {nullptr, f["fields"]}, {"TOTP", f["login_totp"]}});
    campos[&Entrada::grupo] = f["folder"];
    return campos;
}

std::optional<CamposDeEntrada> deFirefox(const Fila& f) {
    CamposDeEntrada campos;
    campos[&Entrada::titulo] = tituloPara(QString(), f["url"], f["username"]);
    campos[&Entrada::nombreDeUsuario] = f["username"];
    campos[&Entrada::clave] = f["password"];
    campos[&Entrada::url] = f["url"];
    return campos;
}

std::optional<CamposDeEntrada> deChromium(const Fila& f) {
    CamposDeEntrada campos;
    campos[&Entrada::titulo] = tituloPara(f["name"], f["url"], f["username"]);
    campos[&Entrada::nombreDeUsuario] = f["username"];
    campos[&Entrada::clave] = f["password"];
    campos[&Entrada::url] = f["url"];
    campos[&Entrada::notas] = f["note"];
    return campos;
}

// A field that a format fills only from columns its files may lack: it is carried when the header has
// one of them.
struct CampoOpcional {
    unsigned long long campo = 0;
    // Lower-case columns, separated by commas.
    const char* columnas = "";
};

struct Descripcion {
    const char* nombre;
    // Every one of these lower-case columns, separated by commas, must be in the header.
    const char* columnas;
    std::optional<CamposDeEntrada> (*leer)(const Fila&);
    // The fields that "leer" fills from the columns above.
    unsigned long long campos;
    std::array<CampoOpcional, 2> opcionales{};
};

constexpr unsigned long long todos = (1ULL << camposDelCsv.size()) - 1;
constexpr unsigned long long conKeePassXC = camposQueTrae(
    {&Entrada::titulo, &Entrada::nombreDeUsuario, &Entrada::clave, &Entrada::url, &Entrada::notas, &Entrada::grupo});
// What every other format fills from the columns it requires.
constexpr unsigned long long deUnNavegador =
    camposQueTrae({&Entrada::titulo, &Entrada::nombreDeUsuario, &Entrada::clave, &Entrada::url});

// Most particular first: Bitwarden's header also has "name", Chromium's and Firefox's share three.
constexpr std::array<Descripcion, 5> formatos = {{
    {"Norvalia", columnasDeNorvalia.data(), deNorvalia, todos},
    {"KeePassXC", "group,title,username,password,url,notes", deKeePassXC, conKeePassXC},
    {"Bitwarden",
     "type,name,login_uri,login_username,login_password",
     deBitwarden,
     deUnNavegador,
     {{{camposQueTrae({&Entrada::notas}), "notes,fields,login_totp"}, {camposQueTrae({&Entrada::grupo}), "folder"}}}},
    {"Firefox", "url,username,password,httprealm,formactionorigin", deFirefox, deUnNavegador},
    {"Chromium",
     "name,url,username,password",
     deChromium,
     deUnNavegador,
     {{{camposQueTrae({&Entrada::notas}), "note"}}}},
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

CamposQueTrae FormatoCsv::campos() const {
    const Descripcion& formato = formatos[_formato];
    CamposQueTrae campos(formato.campos);
    for (const CampoOpcional& opcional : formato.opcionales) {
        if (opcional.campo == 0)
            continue;
        const QStringList columnas = QString::fromLatin1(opcional.columnas).split(QLatin1Char(','));
        if (std::any_of(columnas.begin(), columnas.end(), [&](const QString& c) { return _columnas.contains(c); }))
            campos |= CamposQueTrae(opcional.campo);
    }
    return campos;
}

void CamposDeEntrada::borrar() {
    for (QString& texto : textos) {
        memoria::borrar(texto);
        texto.clear();
    }
}

std::optional<CamposDeEntrada> FormatoCsv::leer(const QStringList& fila) const {
    return formatos[_formato].leer(Fila(_columnas, fila));
}
