#!/usr/bin/python3
"""Fills a login page from the vault through Firefox and the KeePassXC-Browser extension.

Starts Debian's firefox-esr headless on a fresh profile in a temporary HOME, with every network service
off and a proxy to nowhere, installs the extension and a native messaging host manifest, turns on the
extension's filling of a single credential, connects it to the host from its popup page, loads a login
page served here on 127.0.0.1 and waits until both fields hold values. Prints one JSON line with the
filled values and the milliseconds from the page's load to the fill; exits 1 with a message on stderr
when a step fails. Firefox is always ended before the harness exits.

Firefox reaches for its vendor's servers whatever its settings say, so this must run in a network
namespace of its own (unshare -n, loopback up): it refuses to start where anything but loopback is up.
With a process namespace as well (unshare --pid --fork --kill-child --mount-proc) nothing it started
outlives it, and sanitized programs it starts read the right /proc.
Python 3 standard library only.
"""

import argparse
import fcntl
import http.server
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ID_EXTENSION = "keepassxc-browser@keepassxc.org"
NOMBRE_HOST = "org.keepassxc.keepassxc_browser"
UUID_EXTENSION = "5e0c1f6d-7a43-4b1e-9d52-2f9a8c3b6e71"
BASE_EXTENSION = "moz-extension://%s/" % UUID_EXTENSION
PUERTO_MARIONETTE = 2828
SIOCGIFFLAGS = 0x8913
IFF_UP = 0x1


class Fallo(Exception):
    pass


INICIO = time.monotonic()


def paso(texto):
    print("firefox_e2e: %5.1f s: %s" % (time.monotonic() - INICIO, texto), file=sys.stderr, flush=True)


def esperar(descripcion, condicion, limite):
    """Calls condicion until it returns something true and returns that; Fallo after limite seconds."""
    final = time.monotonic() + limite
    while True:
        valor = condicion()
        if valor:
            return valor
        if time.monotonic() > final:
            raise Fallo("timed out waiting for " + descripcion)
        time.sleep(0.05)


# --- Isolation -------------------------------------------------------------------------------------

def solo_loopback():
    """Whether loopback is the only network interface up in this process's network namespace."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for _, nombre in socket.if_nameindex():
            if nombre == "lo":
                continue
            peticion = struct.pack("16sH14x", nombre.encode(), 0)
            banderas = struct.unpack("16sH14x", fcntl.ioctl(s.fileno(), SIOCGIFFLAGS, peticion))[1]
            if banderas & IFF_UP:
                return False
    return True


# --- Marionette --------------------------------------------------------------------------------------

class Marionette:
    """Firefox's remote protocol: "length:json" packets over TCP, commands [0, id, name, params]."""

    def __init__(self, puerto, firefox, limite):
        self._id = 0

        def conectar():
            if firefox.poll() is not None:
                raise Fallo("Firefox exited with %d while starting" % firefox.returncode)
            return self._conectar(puerto)

        self._sock = esperar("Marionette's port", conectar, limite)
        self._sock.settimeout(None)
        saludo = self._recibir()
        if saludo.get("marionetteProtocol") != 3:
            raise Fallo("Marionette speaks another protocol: %r" % saludo)

    @staticmethod
    def _conectar(puerto):
        try:
            return socket.create_connection(("127.0.0.1", puerto), timeout=1)
        except OSError:
            return None

    def _recibir(self):
        longitud = b""
        while not longitud.endswith(b":"):
            trozo = self._sock.recv(1)
            if not trozo:
                raise Fallo("Firefox closed the Marionette connection")
            longitud += trozo
        restante = int(longitud[:-1])
        datos = b""
        while restante:
            trozo = self._sock.recv(restante)
            if not trozo:
                raise Fallo("Firefox closed the Marionette connection")
            datos += trozo
            restante -= len(trozo)
        return json.loads(datos)

    def __call__(self, orden, **parametros):
        self._id += 1
        datos = json.dumps([0, self._id, orden, parametros]).encode()
        self._sock.sendall(b"%d:%s" % (len(datos), datos))
        while True:
            tipo, ident, error, resultado = self._recibir()
            if tipo == 1 and ident == self._id:
                break
        if error:
            raise Fallo("%s: %s: %s" % (orden, error.get("error"), error.get("message")))
        return resultado.get("value") if isinstance(resultado, dict) else resultado

    def script(self, cuerpo, *argumentos):
        """Runs cuerpo in the current page, where "pagina" is the page's own window: its globals, not the
        wrapper a web page is seen through."""
        return self("WebDriver:ExecuteScript", script="const pagina = window.wrappedJSObject || window;\n" + cuerpo,
                    args=list(argumentos))

    def abrir_pagina_de_extension(self, url, limite):
        """Loads an extension's page in the current tab: WebDriver:Navigate refuses moz-extension addresses,
        the browser window's own code may open them."""
        self("Marionette:SetContext", value="chrome")
        try:
            self.script("window.openTrustedLinkIn(arguments[0], 'current');", url)
        finally:
            self("Marionette:SetContext", value="content")
        esperar(url, lambda: self.script(
            "return document.location.href === arguments[0] && document.readyState === 'complete';", url), limite)

    def cerrar(self):
        self._sock.close()


# --- Firefox -----------------------------------------------------------------------------------------

def preferencias(puerto_pagina):
    nada = "http://127.0.0.1:9/"
    return {
        # The extension at a fixed address; only the profile's and the temporary add-ons load.
        "extensions.webextensions.uuids": json.dumps({ID_EXTENSION: UUID_EXTENSION}),
        "extensions.enabledScopes": 1,
        "extensions.autoDisableScopes": 0,
        "extensions.update.enabled": False,
        "extensions.update.autoUpdateDefault": False,
        "extensions.blocklist.enabled": False,
        "extensions.getAddons.cache.enabled": False,
        "extensions.getAddons.discovery.api_url": nada,
        "extensions.systemAddon.update.enabled": False,
        "extensions.systemAddon.update.url": nada,
        "extensions.pocket.enabled": False,
        "extensions.recommendations.themeRecommendationUrl": nada,
        "xpinstall.signatures.required": False,
        # Every other address goes to a proxy that answers nothing.
        "network.proxy.type": 1,
        "network.proxy.http": "127.0.0.1",
        "network.proxy.http_port": 9,
        "network.proxy.ssl": "127.0.0.1",
        "network.proxy.ssl_port": 9,
        "network.proxy.socks": "127.0.0.1",
        "network.proxy.socks_port": 9,
        "network.proxy.socks_remote_dns": True,
        "network.proxy.no_proxies_on": "127.0.0.1:%d" % puerto_pagina,
        "network.proxy.allow_hijacking_localhost": True,
        "network.trr.mode": 5,
        "network.dns.disablePrefetch": True,
        "network.prefetch-next": False,
        "network.predictor.enabled": False,
        "network.http.speculative-parallel-limit": 0,
        "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False,
        "captivedetect.canonicalURL": nada,
        # Updates, telemetry, studies, remote settings, push.
        "app.update.disabledForTesting": True,
        "app.update.auto": False,
        "app.update.url": nada,
        "app.normandy.enabled": False,
        "app.normandy.api_url": nada,
        "app.shield.optoutstudies.enabled": False,
        "datareporting.policy.dataSubmissionEnabled": False,
        "datareporting.healthreport.uploadEnabled": False,
        "toolkit.telemetry.enabled": False,
        "toolkit.telemetry.unified": False,
        "toolkit.telemetry.archive.enabled": False,
        "toolkit.telemetry.server": nada,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "browser.ping-centre.telemetry": False,
        "services.settings.server": nada,
        "security.remote_settings.crlite_filters.enabled": False,
        "security.remote_settings.intermediates.enabled": False,
        "security.OCSP.enabled": 0,
        "dom.push.enabled": False,
        "dom.push.connection.enabled": False,
        "dom.push.serverURL": nada,
        "identity.fxaccounts.enabled": False,
        "media.gmp-manager.url": nada,
        "media.gmp-gmpopenh264.enabled": False,
        "media.gmp-widevinecdm.enabled": False,
        "geo.enabled": False,
        "browser.region.network.url": nada,
        "browser.region.update.enabled": False,
        "browser.search.update": False,
        "browser.safebrowsing.malware.enabled": False,
        "browser.safebrowsing.phishing.enabled": False,
        "browser.safebrowsing.downloads.enabled": False,
        "browser.safebrowsing.downloads.remote.enabled": False,
        "browser.safebrowsing.blockedURIs.enabled": False,
        "browser.safebrowsing.provider.google.updateURL": nada,
        "browser.safebrowsing.provider.google4.updateURL": nada,
        "browser.safebrowsing.provider.mozilla.updateURL": nada,
        "browser.translations.enable": False,
        "browser.ml.enable": False,
        "browser.topsites.contile.enabled": False,
        "browser.discovery.enabled": False,
        # A quiet first start on a blank page.
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.page": 0,
        "browser.startup.homepage": "about:blank",
        "browser.startup.homepage_override.mstone": "ignore",
        "startup.homepage_welcome_url": "about:blank",
        "startup.homepage_welcome_url.additional": "",
        "browser.aboutwelcome.enabled": False,
        "browser.newtabpage.enabled": False,
        "browser.newtabpage.activity-stream.feeds.system.topstories": False,
        "browser.newtabpage.activity-stream.feeds.topsites": False,
        "browser.newtabpage.activity-stream.feeds.snippets": False,
        "browser.newtabpage.activity-stream.telemetry": False,
        "browser.urlbar.suggest.searches": False,
        "datareporting.policy.firstRunURL": "",
        "messaging-system.rsexperimentloader.enabled": False,
        "nimbus.rollouts.enabled": False,
        "browser.safebrowsing.update.enabled": False,
        "marionette.port": PUERTO_MARIONETTE,
    }


def crear_perfil(carpeta, puerto_pagina):
    os.makedirs(carpeta)
    with open(os.path.join(carpeta, "user.js"), "w") as f:
        for nombre, valor in preferencias(puerto_pagina).items():
            f.write("user_pref(%s, %s);\n" % (json.dumps(nombre), json.dumps(valor)))


def instalar_manifiesto(casa, host, instalar):
    carpeta = os.path.join(casa, ".mozilla", "native-messaging-hosts")
    if instalar:
        entorno = dict(os.environ, HOME=casa)
        salida = subprocess.run([host, "--instalar", "firefox"], env=entorno, capture_output=True, text=True)
        if salida.returncode != 0:
            raise Fallo("%s --instalar firefox exited with %d: %s" % (host, salida.returncode, salida.stderr.strip()))
        ruta = os.path.join(carpeta, NOMBRE_HOST + ".json")
        if not os.path.exists(ruta):
            raise Fallo("%s --instalar firefox did not write %s" % (host, ruta))
        return
    os.makedirs(carpeta)
    manifiesto = {
        "name": NOMBRE_HOST,
        "description": "Norvalia",
        "path": os.path.abspath(host),
        "type": "stdio",
        "allowed_extensions": [ID_EXTENSION],
    }
    with open(os.path.join(carpeta, NOMBRE_HOST + ".json"), "w") as f:
        json.dump(manifiesto, f)


def iniciar_firefox(programa, perfil, casa, registro):
    entorno = dict(os.environ, HOME=casa, MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1",
                   XDG_CONFIG_HOME=os.path.join(casa, ".config"), XDG_CACHE_HOME=os.path.join(casa, ".cache"),
                   XDG_DATA_HOME=os.path.join(casa, ".local", "share"))
    entorno.pop("DISPLAY", None)
    entorno.pop("WAYLAND_DISPLAY", None)
    return subprocess.Popen(
        [programa, "--headless", "--marionette", "--remote-allow-system-access", "--no-remote", "--new-instance",
         "--profile", perfil, "about:blank"],
        env=entorno, stdin=subprocess.DEVNULL, stdout=registro, stderr=subprocess.STDOUT, start_new_session=True)


def terminar_firefox(proceso, marionette):
    if marionette:
        try:
            marionette("Marionette:Quit", flags=["eForceQuit"])
        except (Fallo, OSError):
            pass
        marionette.cerrar()
    try:
        proceso.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(proceso.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proceso.wait()


# --- The login page ----------------------------------------------------------------------------------

PAGINA = """<!DOCTYPE html>
<html lang="es"><head><meta charset="utf-8"><title>Entrar</title></head>
<body>
<form id="entrar" action="/entrar" method="post">
  <label>Usuario <input type="text" id="usuario" name="usuario" autocomplete="username"></label>
  <label>Contraseña <input type="password" id="clave" name="clave" autocomplete="current-password"></label>
  <button type="submit">Entrar</button>
</form>
<script>
  window.llenado = null;
  window.cargada = null;
  const usuario = document.getElementById("usuario");
  const clave = document.getElementById("clave");
  function mirar() {
    if (window.llenado === null && usuario.value !== "" && clave.value !== "") {
      window.llenado = { usuario: usuario.value, clave: clave.value, ms: performance.now() };
    }
  }
  addEventListener("load", () => { window.cargada = performance.now(); });
  document.addEventListener("input", mirar, true);
  document.addEventListener("change", mirar, true);
  setInterval(mirar, 5);
</script>
</body></html>
"""


class Pagina(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/":
            self.send_error(404)
            return
        cuerpo = PAGINA.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(cuerpo)))
        self.end_headers()
        self.wfile.write(cuerpo)

    def log_message(self, formato, *argumentos):
        pass


def servir_pagina(puerto):
    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", puerto), Pagina)
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    return servidor


# --- The steps -------------------------------------------------------------------------------------

def activar_llenado_unico(m, limite):
    """Turns on the extension's filling of a page's only credential, as a click in its options page does."""
    m.abrir_pagina_de_extension(BASE_EXTENSION + "options/options.html", limite)
    # The page sets up its check boxes in the same task that stores the key ring it asked for.
    esperar("the extension's options page",
            lambda: m.script("return !!(pagina.options && pagina.options.keyRing !== undefined);"), limite)
    m.script("const casilla = document.getElementById('autoFillSingleEntry');"
             "if (!casilla.checked) { casilla.click(); }")
    # Read from storage, not through the extension's "load_settings", which writes the settings back
    # and could undo the page's save.
    esperar("the single-credential filling option to be saved", lambda: m.script(
        "return pagina.browser.storage.local.get('settings')"
        ".then(r => r.settings.autoFillSingleEntry === true);"), limite)


def asociar(m, limite):
    """Presses the popup's "Connect" button and waits until the extension keeps the association."""
    m.abrir_pagina_de_extension(BASE_EXTENSION + "popups/popup.html", limite)
    estado = esperar("the connection status in the extension's popup", lambda: m.script(
        "for (const id of ['not-configured', 'error-encountered', 'database-not-opened', 'need-reconfigure']) {"
        "  const e = document.getElementById(id);"
        "  if (e && e.style.display !== 'none') {"
        "    const mensaje = document.getElementById(id === 'database-not-opened' ? 'database-error-message'"
        "                                              : 'error-message');"
        "    return id + ': ' + (mensaje ? mensaje.textContent : '');"
        "  }"
        "}"
        "return null;"), limite)
    if not estado.startswith("not-configured"):
        raise Fallo("the extension does not reach the host: " + estado)
    m.script("document.getElementById('connect-button').click();")
    esperar("the extension to keep the association", lambda: m.script(
        "return pagina.browser.storage.local.get('keyRing')"
        ".then(r => Object.keys(r.keyRing || {}).length > 0);"), limite)


def llenar(m, puerto, limite):
    m("WebDriver:Navigate", url="http://127.0.0.1:%d/" % puerto)
    llenado = esperar("the login page's fields to be filled",
                      lambda: m.script("return pagina.llenado;"), limite)
    cargada = m.script("return pagina.cargada;")
    return {
        "usuario": llenado["usuario"],
        "clave": llenado["clave"],
        "ms_desde_carga": round(llenado["ms"] - cargada) if cargada is not None else None,
        "ms_desde_navegacion": round(llenado["ms"]),
    }


def principal():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--host", required=True, help="the native messaging host program")
    argumentos.add_argument("--instalar", action="store_true",
                            help="let the host write its manifest (HOST --instalar firefox) instead of writing it here")
    argumentos.add_argument("--puerto", type=int, required=True, help="the login page's port on 127.0.0.1")
    argumentos.add_argument("--usuario", required=True, help="the user name the page must receive")
    argumentos.add_argument("--clave", required=True, help="the password the page must receive")
    argumentos.add_argument("--firefox", default="firefox-esr")
    argumentos.add_argument("--extension", default="/usr/share/webext/keepassxc-browser")
    argumentos.add_argument("--limite", type=float, default=60, help="seconds each step may take")
    opciones = argumentos.parse_args()

    if not solo_loopback():
        print("firefox_e2e: a network interface other than loopback is up; run inside unshare -n", file=sys.stderr)
        return 2
    programa = shutil.which(opciones.firefox)
    if not programa:
        print("firefox_e2e: %s is not installed" % opciones.firefox, file=sys.stderr)
        return 2

    resultado = None
    fallo = None
    with tempfile.TemporaryDirectory(prefix="firefox_e2e-") as carpeta:
        casa = os.path.join(carpeta, "casa")
        perfil = os.path.join(carpeta, "perfil")
        os.makedirs(casa)
        crear_perfil(perfil, opciones.puerto)
        servidor = servir_pagina(opciones.puerto)
        proceso = None
        m = None
        with open(os.path.join(carpeta, "firefox.log"), "w+") as registro:
            try:
                instalar_manifiesto(casa, opciones.host, opciones.instalar)
                paso("starting Firefox")
                proceso = iniciar_firefox(programa, perfil, casa, registro)
                m = Marionette(PUERTO_MARIONETTE, proceso, opciones.limite)
                m("WebDriver:NewSession", capabilities={"alwaysMatch": {"pageLoadStrategy": "normal"}})
                m("Addon:Install", path=opciones.extension, temporary=True)
                paso("extension installed; turning on the filling of a single credential")
                activar_llenado_unico(m, opciones.limite)
                paso("connecting the extension to the host")
                asociar(m, opciones.limite)
                paso("loading the login page")
                resultado = llenar(m, opciones.puerto, opciones.limite)
                paso("filled; ending Firefox")
            except Exception as error:
                fallo = str(error) or type(error).__name__
            finally:
                if proceso:
                    terminar_firefox(proceso, m)
                servidor.shutdown()
            registro.seek(0)
            salida_de_firefox = registro.read()
    paso("Firefox ended")

    if fallo:
        print("firefox_e2e: %s\nfirefox_e2e: Firefox's output ends with:\n%s" % (fallo, salida_de_firefox[-4000:]),
              file=sys.stderr)
        return 1
    print(json.dumps(resultado, ensure_ascii=False), flush=True)
    if resultado["usuario"] != opciones.usuario or resultado["clave"] != opciones.clave:
        print("firefox_e2e: the page received other values than expected", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(principal())
