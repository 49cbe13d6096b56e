// The password health report: weak passwords by zxcvbn, passwords shared by several entries, and
// addresses without encryption. Pure functions on plain values; any thread, so the report can be
// computed away from the UI thread on copies taken from the store.
#pragma once

#include <QString>

#include <functional>

#include <vector>

class BaseDeDatos;
class ListaDeFiltraciones;

namespace salud {

// A password scored below this many bits is weak.
inline constexpr double umbralDeBits = 50.0;
// Only this many characters of a password are scored: zxcvbn slows down badly on long input, and
// anything longer is strong anyway.
inline constexpr int caracteresEvaluados = 256;

// zxcvbn's estimate, in bits, of the first caracteresEvaluados characters of "clave". The UTF-8 copy
// it scores is wiped.
double bits(const QString& clave);

inline bool debil(double bits) {
    return bits < umbralDeBits;
}

// How long "bits" take to guess at ten thousand million guesses a second (an offline attack on a fast
// hash), in words: "se adivina al instante", "se adivina en segundos", "... en minutos", "... en
// horas", "... en días", "... en meses", "... en años" or "... en siglos".
QString estimacion(double bits);

// What the report needs of one entry. The password is a copy of its own, wiped when it dies.
struct Cuenta {
    QString identificador;
    QString titulo;
    QString clave;
    QString url;

    Cuenta(const QString& identificador, const QString& titulo, const QString& clave, const QString& url);
    Cuenta(Cuenta&&) = default;
    Cuenta(const Cuenta&) = delete;
    Cuenta& operator=(const Cuenta&) = delete;
    Cuenta& operator=(Cuenta&&) = delete;
    ~Cuenta();
};

// The entries of "baseDeDatos", in order, as the report reads them. UI thread (the store's).
std::vector<Cuenta> cuentasDe(const BaseDeDatos& baseDeDatos);

// An entry as the report names it: never its password.
struct Referencia {
    QString identificador;
    QString titulo;
};

struct ClaveDebil {
    Referencia entrada;
    QString estimacion;
};

struct Informe {
    // In the entries' order.
    std::vector<ClaveDebil> debiles;
    // Each group holds two or more entries with exactly the same password, in the entries' order; the
    // groups are in the order of their first entry. An empty password is no password: never grouped.
    std::vector<std::vector<Referencia>> repetidas;
    // Entries whose address starts with "http://", in any case, in the entries' order.
    std::vector<Referencia> sinCifrar;

    // One per weak password, per entry of a group and per address.
    int hallazgos() const;
};

// The report of "cuentas". An empty password is not scored: an entry without one is not weak. Each
// distinct password is scored once.
Informe calcular(const std::vector<Cuenta>& cuentas);

struct Filtrada {
    Referencia entrada;
    qint64 veces;
};

// The entries of "cuentas" whose password "lista" holds, in order. Each distinct password is looked up
// once; an empty one never. Returns what it found so far once "parar" (when given) says so. Throws what
// the list throws.
std::vector<Filtrada> filtradas(const std::vector<Cuenta>& cuentas, ListaDeFiltraciones& lista,
                                const std::function<bool()>& parar = {});

} // namespace salud
