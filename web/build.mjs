// Builds the page: index.html with everything it needs inlined, the style,
// the zip library, the page's script with the modules it imports, and the
// WebAssembly core, under a content security policy that lets it reach
// nothing outside itself.
//
//      node build.mjs SOURCE_FOLDER CORE.wasm NODE_MODULES OUTPUT.html
import {createHash} from 'node:crypto';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

const [source, wasmPath, modules, output] = process.argv.slice(2);
if (!output) {
    console.log('usage: node build.mjs SOURCE_FOLDER CORE.wasm NODE_MODULES OUTPUT.html');
    process.exit(2);
}
const fail = (message) => {
    console.log(`build.mjs: ${message}`);
    process.exit(1);
};
const read = (path) => readFileSync(path, 'utf8');

// The core needs nothing from the page.
const wasm = readFileSync(wasmPath);
const imports = WebAssembly.Module.imports(new WebAssembly.Module(wasm)).map((i) => `${i.module}.${i.name} (${i.kind})`);
if (imports.length > 0)
    fail(`${wasmPath} imports ${imports.join(', ')}; the page gives it nothing`);

// A library's browser build, with its licence, as the package ships them:
// the zip library.
const library = (name, build) => {
    const folder = join(modules, name);
    return `/*! ${name} ${JSON.parse(read(join(folder, 'package.json'))).version}\n${read(join(folder, 'LICENSE')).trim()}\n*/\n` +
        read(join(folder, build));
};
const zip = library('fflate', join('umd', 'index.js'));

// Inline text must not close its own element early.
const inline = (text, element, what) => {
    if (text.toLowerCase().includes(`</${element}`))
        fail(`${what} holds "</${element}"`);
    return text;
};
// The page's script and the modules it imports, in one classic script: a
// page from file:// may fetch no module, and a policy of hashes admits only
// what is inline. Each module runs in a function of its own and hands out
// its exports by name; an importer takes them by the same names. Only what
// the page's modules use is understood (`import {a, b} from './m.mjs';`,
// `export` before a declaration); anything else stops the build.
function bundle(entry) {
    const done = new Map();   // module file, the names it exports
    const parts = [];
    const take = (file, text, exportsAllowed) => {
        const imports = [];
        const body = text.replace(/^import\s*\{([^}]*)\}\s*from\s*'\.\/([\w-]+\.mjs)';[ \t]*$/gm, (_, names, from) => {
            imports.push({names: names.split(',').map((name) => name.trim()).filter(Boolean), from});
            return '';
        });
        if (/^\s*import\b/m.test(body) || /^export\s+(default|\{|\*)/m.test(body))
            fail(`${file}: an import or export that build.mjs does not bundle`);
        for (const {names, from} of imports) {
            if (!done.has(from)) {
                done.set(from, null);
                take(from, read(join(source, from)), true);
            }
            const exported = done.get(from);
            if (exported === null)
                fail(`${file} and ${from} import each other`);
            for (const name of names)
                if (!exported.includes(name))
                    fail(`${file} imports ${name}, which ${from} does not export`);
        }
        const exported = [...body.matchAll(/^export\s+(?:async\s+)?(?:function\*?|const|let|class)\s+([A-Za-z_$][\w$]*)/gm)]
            .map((match) => match[1]);
        if (!exportsAllowed && exported.length > 0)
            fail(`${file} exports ${exported.join(', ')}, and nothing imports the page`);
        const code = body.replace(/^export\s+/gm, '');
        if (exportsAllowed) {
            done.set(file, exported);
            parts.push(`const {${exported.join(', ')}} = (() => {\n${code}\nreturn {${exported.join(', ')}};\n})();`);
        } else {
            parts.push(`(() => {\n${code}\n})();`);
        }
    };
    take(entry, read(join(source, entry)), false);
    return `'use strict';\n{\n${parts.join('\n')}\n}\n`;
}

const style = inline(read(join(source, 'page.css')), 'style', 'page.css');
const scripts = [inline(zip, 'script', 'fflate'), inline(bundle('page.js'), 'script', 'page.js')];

// Only the inline style and scripts run, and the module is compiled; nothing
// is fetched, not even a favicon. Pictures, downloads and the worker are
// blob: URLs.
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
    "default-src 'none'",
    `script-src ${scripts.map(hash).join(' ')} 'wasm-unsafe-eval'`,
    `style-src ${hash(style)}`,
    'img-src blob: data:',
    "base-uri 'none'",
    "form-action 'none'",
    // The reader of tapes and snapshots, a worker made from inline text.
    'worker-src blob:',
].join('; ');

let page = read(join(source, 'index.html'));
const replace = (from, to) => {
    if (!page.includes(from))
        fail(`index.html has no ${from}`);
    page = page.replace(from, () => to);
};
replace('<!-- build.mjs: content security policy -->', `<meta http-equiv="Content-Security-Policy" content="${policy}">\n<link rel="icon" href="data:,">`);
replace('<link rel="stylesheet" href="page.css">', `<style>${style}</style>`);
replace('<script type="application/wasm" id="core" src="tavo.wasm"></script>',
    `<script type="application/wasm" id="core">${wasm.toString('base64')}</script>`);
replace('<script id="zip-library" src="zip.js"></script>', `<script id="zip-library">${scripts[0]}</script>`);
// The worker's own script, as text the page makes the worker from: not run
// as it stands, and so not in the policy's hashes.
replace('<script type="text/plain" id="reader" src="reader.js"></script>',
    `<script type="text/plain" id="reader">${inline(read(join(source, 'reader.js')), 'script', 'reader.js')}</script>`);
replace('<script type="module" src="page.js"></script>', `<script>${scripts[1]}</script>`);
writeFileSync(output, page);
console.log(`${output}: ${page.length} bytes, core ${wasm.length} bytes`);
