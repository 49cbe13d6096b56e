// The options of an element's context menu. The records build lists of options (QtCore only); the
// row look of an option is defined with the widgets (opcionmenucontextual.cpp). UI thread.
#pragma once

#include <QString>

#include <vector>

class QColor;
class QIcon;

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

    // The menu row: the icon in its colour, a blank and the label. A value outside the table gets a
    // black filled circle and "[94584367] ---", and a log line.
    QIcon icono() const;
    QColor color() const;
    QString etiqueta() const;

private:
    OpcionDeMenuContextualValor _valor;
};

using OpcionesDeMenuContextual = std::vector<OpcionDeMenuContextual>;
