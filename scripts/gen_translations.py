#!/usr/bin/env python3
"""Generates the C++ side of the text tables from app/i18n/*.json.

en.json is the base table: group -> key, or group -> sub-group -> key, each
text written once. Every other <locale>.json has the same shape and holds only
the texts that locale translates. An entry is

    "key": "Plain text, or a text with {named} parameters"
    "key": {"text": "Season {number}", "params": {"number": "int"}}
    "key": {"plural": {"one": "{n} track", "other": "{n} tracks"}, "params": {"n": "int"}}

Parameters are text unless "params" says "int" (a whole number) or "any".
Plural texts choose their form by the whole number {n}; the forms are zero,
one, two, few, many and other, and other is required. In a locale file a
parameterised text may use only the base text's parameters; plural entries give
only "plural". Base-table metadata: "@untyped" lists the groups and sub-groups
that have no typed accessor (reached through the key lookup only), "@baseOnly"
the keys that no other locale translates.

Usage: gen_translations.py OUT_DIR TABLE.json...
Writes OUT_DIR/text_keys.h, translations.h, translations.cpp, translations_data.cpp.
"""

import json
import os
import re
import sys
from collections import OrderedDict

FORMS = ["zero", "one", "two", "few", "many", "other"]
PARAM_TYPES = {"text": "text", "int": "integer", "any": "any"}
CPP_TYPES = {"text": "QString", "integer": "qint64", "any": "TextArg"}
NAME = re.compile(r"^[a-z][A-Za-z0-9]*$")
PLACEHOLDER = re.compile(r"\{([^{}]*)\}")

# Names a generated member cannot take as they are: C++ keywords and the
# members every QObject already has. Such a key gets a trailing "_" in C++;
# its QML property keeps the key's name.
RESERVED = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else
enum explicit export extern false float for friend goto if inline int long mutable
namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq
blockSignals childEvent children connect connectNotify customEvent deleteLater destroyed
disconnect disconnectNotify dumpObjectInfo dumpObjectTree dynamicPropertyNames event
eventFilter findChild findChildren inherits installEventFilter isSignalConnected
isWidgetType isWindowType killTimer metaObject moveToThread objectName parent property
receivers removeEventFilter sender senderSignalIndex setObjectName setParent setProperty
signalsBlocked startTimer staticMetaObject thread timerEvent tr
""".split())


class TableError(Exception):
    pass


def fail(where, message):
    raise TableError(f"{where}: {message}")


def placeholders(where, text):
    names = []
    for match in PLACEHOLDER.finditer(text):
        name = match.group(1)
        if not NAME.match(name):
            fail(where, f"bad placeholder {{{name}}}")
        if name not in names:
            names.append(name)
    stripped = PLACEHOLDER.sub("", text)
    if "{" in stripped or "}" in stripped:
        fail(where, "unbalanced brace")
    return names


class Key:
    def __init__(self, path, texts, params, plural):
        self.path = path            # "music.trackCount"
        self.texts = texts          # form -> text (non-plural: {"other": text})
        self.params = params        # [(name, type)] in argument order
        self.plural = plural
        self.typed = True
        self.base_only = False

    @property
    def ident(self):
        return self.path.replace(".", "_")

    @property
    def member(self):
        last = self.path.split(".")[-1]
        return last + "_" if last in RESERVED else last

    @property
    def name(self):
        return self.path.split(".")[-1]


def is_entry(value):
    return isinstance(value, str) or (isinstance(value, dict) and ("text" in value or "plural" in value))


def parse_base_entry(path, value):
    if isinstance(value, str):
        return Key(path, {"other": value}, [(n, "text") for n in placeholders(path, value)], False)
    unknown = set(value) - {"text", "plural", "params"}
    if unknown or ("text" in value) == ("plural" in value):
        fail(path, "an entry has either \"text\" or \"plural\", and optionally \"params\"")
    if "text" in value:
        if not isinstance(value["text"], str):
            fail(path, "\"text\" must be a string")
        texts, plural = {"other": value["text"]}, False
    else:
        forms = value["plural"]
        if not isinstance(forms, dict) or not forms or set(forms) - set(FORMS) or "other" not in forms:
            fail(path, "\"plural\" maps forms (zero one two few many other) to texts and has \"other\"")
        texts, plural = OrderedDict((f, forms[f]) for f in FORMS if f in forms), True
    names = []
    for form, text in texts.items():
        if not isinstance(text, str):
            fail(path, f"form {form} must be a string")
        for n in placeholders(path, text):
            if n not in names:
                names.append(n)
    declared = value.get("params", {})
    if not isinstance(declared, dict):
        fail(path, "\"params\" maps parameter names to int, text or any")
    for n, t in declared.items():
        if n not in names:
            fail(path, f"parameter {n} does not occur in the text")
        if t not in PARAM_TYPES:
            fail(path, f"parameter {n} has unknown type {t}")
    params = [(n, PARAM_TYPES[declared.get(n, "text")]) for n in names]
    if plural and ("n", "integer") not in params:
        fail(path, "a plural text takes the whole number {n}")
    if not params:
        fail(path, "an entry object is for parameterised texts; write a plain text as a string")
    return Key(path, texts, params, plural)


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=OrderedDict)
    except (OSError, ValueError) as e:
        raise TableError(f"{path}: {e}")


def parse_base(path):
    data = load_json(path)
    if not isinstance(data, dict):
        fail(path, "the table is an object of groups")
    untyped = data.get("@untyped", [])
    base_only = data.get("@baseOnly", [])
    groups = OrderedDict()   # group -> OrderedDict(name -> Key | OrderedDict(name -> Key))
    keys = OrderedDict()
    for group, body in data.items():
        if group.startswith("@"):
            if group not in ("@untyped", "@baseOnly"):
                fail(path, f"unknown metadata {group}")
            continue
        if not NAME.match(group) or not isinstance(body, dict) or not body:
            fail(path, f"group {group} must be a lower-camel name with an object of keys")
        members = OrderedDict()
        for name, value in body.items():
            if not NAME.match(name):
                fail(f"{group}.{name}", "names are lower camel case")
            if is_entry(value):
                key = parse_base_entry(f"{group}.{name}", value)
                members[name] = key
                keys[key.path] = key
            elif isinstance(value, dict) and value:
                sub = OrderedDict()
                for sname, svalue in value.items():
                    spath = f"{group}.{name}.{sname}"
                    if not NAME.match(sname) or not is_entry(svalue):
                        fail(spath, "sub-groups hold keys only")
                    key = parse_base_entry(spath, svalue)
                    sub[sname] = key
                    keys[key.path] = key
                members[name] = sub
            else:
                fail(f"{group}.{name}", "not a text, an entry object or a sub-group")
        groups[group] = members
    for p in untyped:
        parts = p.split(".")
        node = groups.get(parts[0])
        if node is not None and len(parts) == 2:
            node = node.get(parts[1])
        if not isinstance(node, dict) or len(parts) > 2:
            fail(path, f"@untyped names no group or sub-group: {p}")
        for k in keys.values():
            if k.path.startswith(p + "."):
                k.typed = False
    for p in base_only:
        if p not in keys:
            fail(path, f"@baseOnly names no key: {p}")
        keys[p].base_only = True
    return groups, keys, untyped


def parse_locale(path, keys):
    data = load_json(path)
    if not isinstance(data, dict):
        fail(path, "the table is an object of groups")
    texts = []   # (Key, form, text) in table order
    found = {}

    def entry(kpath, value):
        if kpath not in keys:
            fail(f"{path}: {kpath}", "not a key of the base table")
        key = keys[kpath]
        if key.base_only:
            fail(f"{path}: {kpath}", "this key has only its base text")
        allowed = {n for n, _ in key.params}
        if key.plural:
            forms = value.get("plural") if isinstance(value, dict) else None
            if not isinstance(forms, dict) or set(value) - {"plural"} or set(forms) - set(FORMS) \
                    or "other" not in forms:
                fail(f"{path}: {kpath}", "a plural text is {\"plural\": {forms}} with \"other\"")
            items = [(f, forms[f]) for f in FORMS if f in forms]
        else:
            if not isinstance(value, str):
                fail(f"{path}: {kpath}", "a translation is a string")
            items = [("other", value)]
        for form, text in items:
            if not isinstance(text, str):
                fail(f"{path}: {kpath}", "texts are strings")
            extra = set(placeholders(f"{path}: {kpath}", text)) - allowed
            if extra:
                fail(f"{path}: {kpath}", f"unknown parameters {sorted(extra)}")
            found.setdefault(kpath, []).append((form, text))

    for group, body in data.items():
        if not isinstance(body, dict):
            fail(f"{path}: {group}", "groups are objects")
        for name, value in body.items():
            kpath = f"{group}.{name}"
            if kpath in keys:
                entry(kpath, value)
            elif isinstance(value, dict) and not is_entry(value):
                for sname, svalue in value.items():
                    entry(f"{kpath}.{sname}", svalue)
            else:
                fail(f"{path}: {kpath}", "not a key of the base table")
    for kpath, key in keys.items():
        for form, text in found.get(kpath, []):
            texts.append((key, form, text))
    return texts


def cpp_string(text):
    out = ['u"']
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0x20:
            out.append(f"\\x{code:02x}\" u\"")
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    out.append('"')
    return "".join(out)


def upper_first(name):
    return name[0].upper() + name[1:]


def class_name(*parts):
    return "Translations" + "".join(upper_first(p) for p in parts)


HEADER_NOTE = "// Generated from app/i18n/*.json by scripts/gen_translations.py; edit the JSON tables instead.\n"


def gen_keys_header(keys):
    lines = [HEADER_NOTE, "#pragma once\n", "#include <cstddef>", "#include <cstdint>\n",
             "namespace zorvan::i18n {\n",
             "// Every key of the base table, in table order.",
             "enum class TextKey : std::uint16_t {"]
    lines += [f"    {k.ident}," for k in keys.values()]
    lines += ["};\n", f"inline constexpr std::size_t kTextKeyCount = {len(keys)};\n",
              "} // namespace zorvan::i18n", ""]
    return "\n".join(lines)


class GroupClass:
    def __init__(self, cls, parts, members):
        self.cls = cls
        self.parts = parts
        self.members = members   # OrderedDict name -> Key | GroupClass


def build_classes(groups, untyped):
    untyped = set(untyped)
    result = []
    root_members = OrderedDict()
    for group, members in groups.items():
        if group in untyped:
            continue
        own = OrderedDict()
        for name, m in members.items():
            if isinstance(m, Key):
                own[name] = m
            elif f"{group}.{name}" not in untyped:
                sub = GroupClass(class_name(group, name), [group, name], m)
                result.append(sub)
                own[name] = sub
        for name, m in own.items():
            if isinstance(m, GroupClass) and name in RESERVED:
                fail(f"{group}.{name}", "a sub-group needs a name that C++ does not reserve")
        if group in RESERVED:
            fail(group, "a group needs a name that C++ does not reserve")
        cls = GroupClass(class_name(group), [group], own)
        result.append(cls)
        root_members[group] = cls
    return result, root_members


def args_struct(key):
    return upper_first(key.name) + "Args"


def gen_class_decl(c, base="QObject", ctor=None):
    out = [f"class {c.cls} : public {base} {{", "    Q_OBJECT", "    QML_ANONYMOUS"]
    for name, m in c.members.items():
        if isinstance(m, GroupClass):
            out.append(f"    Q_PROPERTY(zorvan::i18n::{m.cls} *{name} READ {name} CONSTANT)")
        elif not m.params:
            out.append(f"    Q_PROPERTY(QString {name} READ {m.member} CONSTANT)")
    out += ["", "public:"]
    out.append(ctor or f"    {c.cls}(const TranslationTable *root, QObject *parent);")
    for name, m in c.members.items():
        if isinstance(m, GroupClass):
            out.append(f"    {m.cls} *{name}() const;")
        elif not m.params:
            out.append(f"    QString {m.member}() const;")
        else:
            fields = " ".join(f"Required<{CPP_TYPES[t]}> {n};" for n, t in m.params)
            out.append(f"    struct {args_struct(m)} {{ {fields} }};")
            out.append(f"    QString {m.member}(const {args_struct(m)} &args) const;")
            out.append(f"    Q_INVOKABLE QString {m.member}(const QVariantMap &args) const;")
    out += ["", "private:"]
    if base == "QObject":
        out.append("    const TranslationTable *m_root;")
    for name, m in c.members.items():
        if isinstance(m, GroupClass):
            out.append(f"    mutable {m.cls} *m_{name} = nullptr;")
    out += ["};", ""]
    return out


def gen_class_defs(c, root_expr, this_parent):
    out = []
    for name, m in c.members.items():
        if isinstance(m, GroupClass):
            out += [f"{m.cls} *{c.cls}::{name}() const",
                    "{",
                    f"    if (!m_{name})",
                    f"        m_{name} = new {m.cls}({root_expr}, {this_parent});",
                    f"    return m_{name};",
                    "}", ""]
        elif not m.params:
            out += [f"QString {c.cls}::{m.member}() const {{ return {root_expr}->text(TextKey::{m.ident}); }}", ""]
        else:
            args = ", ".join(f"TextArg(args.{n}.get())" for n, _ in m.params)
            out += [f"QString {c.cls}::{m.member}(const {args_struct(m)} &args) const",
                    "{",
                    f"    return {root_expr}->format(TextKey::{m.ident}, {{{args}}});",
                    "}", "",
                    f"QString {c.cls}::{m.member}(const QVariantMap &args) const",
                    "{",
                    f"    return {root_expr}->formatForScript(this, TextKey::{m.ident}, args);",
                    "}", ""]
    return out


def gen_translations(groups, untyped):
    classes, root_members = build_classes(groups, untyped)
    root = GroupClass("Translations", [], root_members)
    h = [HEADER_NOTE, "#pragma once\n",
         '#include "app/i18n/text_keys.h"',
         '#include "app/i18n/translation_table.h"\n',
         "#include <QObject>", "#include <QString>", "#include <QVariantMap>",
         "#include <QtQml/qqmlregistration.h>\n",
         "#include <vector>\n",
         "namespace zorvan::i18n {\n",
         "// The typed accessors of every text: `table.settings()->title()`, or for a",
         "// parameterised text `table.music()->trackCount({.n = 3})`. QML reads the same",
         "// names as properties and calls parameterised texts with an object of arguments.",
         ""]
    for c in classes:
        h += gen_class_decl(c)
    h += gen_class_decl(root, base="TranslationTable",
                        ctor="    Translations(AppLocale locale, std::vector<const TableUnit *> layers);")
    h += ["} // namespace zorvan::i18n", ""]

    cpp = [HEADER_NOTE, '#include "app/i18n/translations.h"\n', "namespace zorvan::i18n {\n"]
    for c in classes:
        cpp += [f"{c.cls}::{c.cls}(const TranslationTable *root, QObject *parent) : QObject(parent), m_root(root) {{}}",
                ""]
        cpp += gen_class_defs(c, "m_root", f"const_cast<{c.cls} *>(this)")
    cpp += ["Translations::Translations(AppLocale locale, std::vector<const TableUnit *> layers)",
            "    : TranslationTable(locale, std::move(layers))", "{", "}", ""]
    cpp += gen_class_defs(root, "this", "const_cast<Translations *>(this)")
    cpp += ["} // namespace zorvan::i18n", ""]
    return "\n".join(h), "\n".join(cpp)


def gen_data(keys, locales):
    out = [HEADER_NOTE, '#include "app/i18n/text_data.h"', '#include "app/i18n/text_keys.h"\n',
           "#include <array>\n", "namespace zorvan::i18n {\n", "namespace {\n"]
    for k in keys.values():
        if k.params:
            items = ", ".join(f"ParamInfo{{{cpp_string(n)}, ParamType::{t}}}" for n, t in k.params)
            out.append(f"constexpr std::array kParams_{k.ident}{{{items}}};")
    out.append("")
    out.append(f"constexpr std::array<KeyInfo, {len(keys)}> kKeys{{{{")
    for k in keys.values():
        params = f"kParams_{k.ident}" if k.params else "{}"
        flags = ", ".join("true" if f else "false" for f in (k.plural, k.typed, k.base_only))
        out.append(f"    {{{cpp_string(k.path)}, {flags}, {params}}},")
    out.append("}};\n")
    for name, texts in locales:
        if not texts:
            continue
        out.append(f"constexpr std::array<RawText, {len(texts)}> kTexts_{name}{{{{")
        for key, form, text in texts:
            out.append(f"    {{TextKey::{key.ident}, PluralForm::{form}, {cpp_string(text)}}},")
        out.append("}};\n")
    out.append(f"constexpr std::array<RawLocaleTable, {len(locales)}> kLocales{{{{")
    for name, texts in locales:
        out.append(f"    {{{cpp_string(name)}, {'kTexts_' + name if texts else '{}'}}},")
    out += ["}};\n", "} // namespace\n",
            "std::span<const KeyInfo> keyInfos() { return kKeys; }\n",
            "std::span<const RawLocaleTable> rawLocaleTables() { return kLocales; }\n",
            "} // namespace zorvan::i18n", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir, tables = argv[1], sorted(argv[2:])
    base = [t for t in tables if os.path.basename(t) == "en.json"]
    if len(base) != 1:
        print("gen_translations: exactly one en.json (the base table) is needed", file=sys.stderr)
        return 2
    try:
        groups, keys, untyped = parse_base(base[0])
        locales = []
        for t in tables:
            name = os.path.splitext(os.path.basename(t))[0]
            if not NAME.match(name):
                fail(t, "a table file is named after its locale")
            if t == base[0]:
                texts = [(k, f, text) for k in keys.values() for f, text in k.texts.items()]
                locales.insert(0, (name, texts))
            else:
                locales.append((name, parse_locale(t, keys)))
        header, source = gen_translations(groups, untyped)
    except TableError as e:
        print(f"gen_translations: {e}", file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "text_keys.h"), gen_keys_header(keys))
    write_if_changed(os.path.join(out_dir, "translations.h"), header)
    write_if_changed(os.path.join(out_dir, "translations.cpp"), source)
    write_if_changed(os.path.join(out_dir, "translations_data.cpp"), gen_data(keys, locales))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
