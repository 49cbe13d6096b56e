// The options of an element's context menu, as the records build them: a value and its text form
// (QtCore only). How an option looks in a menu is chosen with the widgets (ui/aspecto_de_opcion.h).
#pragma once

#include <QString>

#include <vector>

enum class OpcionDeMenuContextualValor {
    copiarUsuario,
    copiarClave,
    copiarCorreo,
    copiarURL,
    copiarNotas,
    editarEntrada,
    editarGrupoDeEntradas,
};

// "OpcionDeMenuContextualValor." followed by the value's name, for log lines.
inline QString textoDe(OpcionDeMenuContextualValor valor) {
    const char* nombre = nullptr;
    switch (valor) {
    case OpcionDeMenuContextualValor::copiarUsuario:
        nombre = "copiarUsuario";
        break;
    case OpcionDeMenuContextualValor::copiarClave:
        nombre = "copiarClave";
        break;
    case OpcionDeMenuContextualValor::copiarCorreo:
        nombre = "copiarCorreo";
        break;
    case OpcionDeMenuContextualValor::copiarURL:
        nombre = "copiarURL";
        break;
    case OpcionDeMenuContextualValor::copiarNotas:
        nombre = "copiarNotas";
        break;
    case OpcionDeMenuContextualValor::editarEntrada:
        nombre = "editarEntrada";
        break;
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        nombre = "editarGrupoDeEntradas";
        break;
    }
    return QStringLiteral("OpcionDeMenuContextualValor.") +
           (nombre ? QString::fromLatin1(nombre) : QString::number(static_cast<int>(valor)));
}

class OpcionDeMenuContextual {
public:
    explicit OpcionDeMenuContextual(OpcionDeMenuContextualValor valor) : _valor(valor) {}

    OpcionDeMenuContextualValor valor() const { return _valor; }

private:
    OpcionDeMenuContextualValor _valor;
};

using OpcionesDeMenuContextual = std::vector<OpcionDeMenuContextual>;
