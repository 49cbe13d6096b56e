#include "servicios/salud.h"

#include "base/memoria.h"
#include "basededatos.h"
#include "servicios/filtraciones.h"

#include <QHash>
#include <QScopeGuard>

#include <zxcvbn.h>

#include <cmath>
#include <optional>

namespace salud {
namespace {

// Assumed guesses per second for estimacion; 40 bits gives 2^40 / 1e10 ≈ 110 seconds, which reads
// "en minutos".
constexpr double intentosPorSegundo = 1e10;

// A deep copy: a shared one could not be wiped without detaching.
QString copiaPropia(const QString& texto) {
    return QString(texto.constData(), texto.size());
}

} // namespace

// Scores the password with zxcvbn on its UTF-8 form, using at most the first caracteresEvaluados
// UTF-16 units. The UTF-8 copy is wiped on leaving, also when an exception passes.
double bits(const QString& clave) {
    qsizetype longitud = std::min<qsizetype>(clave.size(), caracteresEvaluados);
    // Never half of a surrogate pair.
    if (longitud > 0 && longitud < clave.size() && clave.at(longitud - 1).isHighSurrogate())
        --longitud;
    QByteArray utf8 = QStringView(clave).left(longitud).toUtf8();
    const auto borrarUtf8 = qScopeGuard([&] { memoria::borrar(utf8); });
    return ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
}

QString estimacion(double bits) {
    const double segundos = std::exp2(bits) / intentosPorSegundo;
    const char* plazo = "en siglos";
    // Limits in seconds: a minute, an hour, a day, 30 days, 365 days and 100 years; 100 years or
    // more stays "en siglos".
    if (segundos < 1)
        plazo = "al instante";
    else if (segundos < 60)
        plazo = "en segundos";
    else if (segundos < 3600)
        plazo = "en minutos";
    else if (segundos < 86400)
        plazo = "en horas";
    else if (segundos < 86400.0 * 30)
        plazo = "en días";
    else if (segundos < 86400.0 * 365)
        plazo = "en meses";
    else if (segundos < 86400.0 * 365 * 100)
        plazo = "en años";
    return QStringLiteral("se adivina ") + QString::fromUtf8(plazo);
}

Cuenta::Cuenta(const QString& identificador, const QString& titulo, const QString& clave, const QString& url)
    : identificador(identificador), titulo(titulo), clave(copiaPropia(clave)), url(url) {}

// Wipes the password text when the account is destroyed.
Cuenta::~Cuenta() {
    memoria::borrar(clave);
}

// Only elements that hold an entry become accounts; the reservation uses the database's whole
// count.
std::vector<Cuenta> cuentasDe(const BaseDeDatos& baseDeDatos) {
    std::vector<Cuenta> cuentas;
    cuentas.reserve(static_cast<std::size_t>(baseDeDatos.cantidad()));
    for (const auto& elemento : baseDeDatos.elementos()) {
        if (const Entrada* e = elemento->entrada.get())
            cuentas.emplace_back(e->identificador, e->titulo, e->clave, e->url);
    }
    return cuentas;
}

// Adds the weak and http accounts to every member of each repeated group, so one account can count
// more than once. E.g. a weak password shared by two accounts adds 2 + 2 = 4.
int Informe::hallazgos() const {
    std::size_t total = debiles.size() + sinCifrar.size();
    for (const auto& grupo : repetidas)
        total += grupo.size();
    return static_cast<int>(total);
}

Informe calcular(const std::vector<Cuenta>& cuentas) {
    // The groups of equal passwords, keyed by the accounts' own texts: the keys share their buffers.
    struct Grupo {
        std::vector<std::size_t> cuentas;
        std::optional<double> bits;
    };
    // Accounts with an empty password join no group; their grupoDeCuenta slot stays 0 and is never
    // read.
    std::vector<Grupo> grupos;
    QHash<QString, std::size_t> grupoDe;
    std::vector<std::size_t> grupoDeCuenta(cuentas.size());
    for (std::size_t i = 0; i < cuentas.size(); ++i) {
        const QString& clave = cuentas[i].clave;
        if (clave.isEmpty())
            continue;
        const auto encontrado = grupoDe.constFind(clave);
        // A password not seen yet gets the next free index: it is entered in the hash and an empty
        // group is appended.
        const std::size_t grupo = encontrado != grupoDe.cend() ? *encontrado : grupos.size();
        if (grupo == grupos.size()) {
            grupoDe.insert(clave, grupo);
            grupos.emplace_back();
        }
        grupos[grupo].cuentas.push_back(i);
        grupoDeCuenta[i] = grupo;
    }

    Informe informe;
    const auto referencia = [&](std::size_t i) { return Referencia{cuentas[i].identificador, cuentas[i].titulo}; };
    for (std::size_t i = 0; i < cuentas.size(); ++i) {
        if (!cuentas[i].clave.isEmpty()) {
            Grupo& grupo = grupos[grupoDeCuenta[i]];
            // zxcvbn runs once per distinct password; the other accounts in the group reuse the
            // stored bits.
            if (!grupo.bits)
                grupo.bits = bits(cuentas[i].clave);
            if (debil(*grupo.bits))
                informe.debiles.push_back({referencia(i), estimacion(*grupo.bits)});
        }
        if (QStringView(cuentas[i].url).trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            informe.sinCifrar.push_back(referencia(i));
    }
    for (const Grupo& grupo : grupos) {
        // Only passwords used by two or more accounts are reported, each group as one list in
        // account order.
        if (grupo.cuentas.size() < 2)
            continue;
        std::vector<Referencia>& repetida = informe.repetidas.emplace_back();
        for (const std::size_t i : grupo.cuentas)
            repetida.push_back(referencia(i));
    }
    return informe;
}

// Stops early, returning what was found so far, once parar returns true. Each distinct password is
// looked up in the leak list once, and every account sharing it is reported with the same count.
std::vector<Filtrada> filtradas(const std::vector<Cuenta>& cuentas, ListaDeFiltraciones& lista,
                                const std::function<bool()>& parar) {
    std::vector<Filtrada> halladas;
    // The keys share the copies' buffers, which are wiped.
    QHash<QString, qint64> vistas;
    for (const Cuenta& cuenta : cuentas) {
        if (parar && parar())
            break;
        if (cuenta.clave.isEmpty())
            continue;
        auto vista = vistas.constFind(cuenta.clave);
        if (vista == vistas.cend())
            vista = vistas.insert(cuenta.clave, lista.veces(cuenta.clave));
        if (*vista > 0)
            halladas.push_back({{cuenta.identificador, cuenta.titulo}, *vista});
    }
    return halladas;
}

} // namespace salud
