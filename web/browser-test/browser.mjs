// Headless Chromium for the page's test and its benchmark: the Chromium
// found on PATH (or named by TAVO_CHROMIUM), driven by playwright-core, and
// a static server of the build folder on 127.0.0.1.
import {createReadStream, existsSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import {delimiter, extname, join, normalize, resolve, sep} from 'node:path';

// The npm packages of the build (web/package.json, installed by the build).
export function npmModule(name) {
    const modules = process.env.TAVO_WEB_MODULES;
    if (!modules)
        throw new Error('TAVO_WEB_MODULES names no folder: build with the web preset, which sets it for the test');
    return createRequire(resolve(modules, 'index.js'))(name);
}

export function chromiumPath() {
    const named = process.env.TAVO_CHROMIUM;
    if (named)
        return named;
    for (const folder of (process.env.PATH ?? '').split(delimiter))
        for (const name of ['chromium', 'chromium-browser'])
            if (folder && existsSync(join(folder, name)))
                return join(folder, name);
    throw new Error('no chromium on PATH; install it, or name it in TAVO_CHROMIUM');
}

// A browser of its own, with a fresh profile that goes when it closes. It
// calls no one: background networking, updates and sync are off. Chromium's
// sandbox cannot start for root, and only there is it turned off.
//
// Chromium saves a download under a name that is not ASCII only when it
// runs under a UTF-8 locale: with none set (LANG unset, as on a fresh
// system, or under `env -i`) the name "экран.scr.bmp" is saved as
// "download". The browser gets a UTF-8 locale of its own and English for
// its words, whatever the caller's environment holds; C.UTF-8 is on every
// Debian system.
export async function launchBrowser() {
    const {chromium} = npmModule('playwright-core');
    return chromium.launch({
        executablePath: chromiumPath(),
        headless: true,
        chromiumSandbox: process.getuid?.() !== 0,
        timeout: 30000,
        env: {...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: 'en'},
        args: ['--lang=en-US', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--disable-default-apps', '--disable-breakpad'],
    });
}

const types = {'.html': 'text/html; charset=utf-8', '.png': 'image/png'};

// Serves the files of `folder` on 127.0.0.1, on a port of the system's
// choosing, and records every path asked for.
export async function serveFolder(folder) {
    const root = normalize(folder + sep);
    const asked = [];
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        asked.push(path);
        const file = normalize(join(root, path === '/' ? 'index.html' : path));
        if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {'Content-Type': types[extname(file)] ?? 'application/octet-stream'});
        createReadStream(file).pipe(response);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        asked,
        close: () => new Promise((resolve) => {
            server.closeAllConnections();
            server.close(resolve);
        }),
    };
}
