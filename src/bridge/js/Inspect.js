// Values as text the way Node's util.inspect and util.format write them, so
// that console output reads as app authors know it from Node.
(function (native) {
  'use strict';

  const defaults = {
    depth: 2,
    breakLength: 80,
    compact: 3,
    maxArrayLength: 100,
    maxStringLength: 10000,
    customInspect: true,
  };
  const minLineLength = 16;
  const plainKey = /^[a-zA-Z_][a-zA-Z_0-9]*$/;

  const escapes = new Map([[8, '\\b'], [9, '\\t'], [10, '\\n'], [11, '\\x0B'], [12, '\\f'],
                           [13, '\\r'], [92, '\\\\']]);
  const escapeCode = (code) =>
    escapes.get(code) ?? `\\x${code.toString(16).toUpperCase().padStart(2, '0')}`;
  const quoted = (text) => {
    let quote = "'";
    if (text.includes("'")) {
      if (!text.includes('"')) quote = '"';
      else if (!text.includes('`') && !text.includes('${')) quote = '`';
    }
    let out = '';
    for (const letter of text) {
      const code = letter.charCodeAt(0);
      if (letter === quote) out += `\\${quote}`;
      else if (code < 0x20 || code === 92 || (code >= 0x7f && code <= 0x9f)) out += escapeCode(code);
      else out += letter;
    }
    return quote + out + quote;
  };

  const formatNumber = (number) => (Object.is(number, -0) ? '-0' : `${number}`);
  const formatPrimitive = (ctx, value) => {
    switch (typeof value) {
      case 'string': {
        let trailer = '';
        if (value.length > ctx.maxStringLength) {
          const remaining = value.length - ctx.maxStringLength;
          value = value.slice(0, ctx.maxStringLength);
          trailer = `... ${remaining} more character${remaining > 1 ? 's' : ''}`;
        }
        if (value.length > minLineLength && value.length > ctx.breakLength - ctx.indentation - 4) {
          return value.split(/(?<=\n)/).map(quoted)
            .join(` +\n${' '.repeat(ctx.indentation + 2)}`) + trailer;
        }
        return quoted(value) + trailer;
      }
      case 'number': return formatNumber(value);
      case 'bigint': return `${value}n`;
      case 'symbol': return value.toString();
      default: return `${value}`;
    }
  };

  const tagOf = (value) => Object.prototype.toString.call(value).slice(8, -1);
  const isError = (value) => value instanceof Error || tagOf(value) === 'Error';
  const constructorName = (value) => {
    for (let object = value; object !== null; object = Object.getPrototypeOf(object)) {
      const descriptor = Object.getOwnPropertyDescriptor(object, 'constructor');
      if (descriptor !== undefined && typeof descriptor.value === 'function' &&
          descriptor.value.name !== '') {
        return descriptor.value.name;
      }
    }
    return null;
  };
  const prefixOf = (constructor, tag, fallback, size = '') => {
    if (constructor === null) {
      return tag !== '' && fallback !== tag ? `[${fallback}${size}: null prototype] [${tag}] `
                                            : `[${fallback}${size}: null prototype] `;
    }
    return tag !== '' && constructor !== tag ? `${constructor}${size} [${tag}] `
                                             : `${constructor}${size} `;
  };
  const isIndex = (key) => /^(0|[1-9][0-9]*)$/.test(key) && Number(key) < 2 ** 32 - 1;
  const ownKeys = (value, withoutIndices) => {
    const keys = Object.keys(value).filter((key) => !withoutIndices || !isIndex(key));
    for (const symbol of Object.getOwnPropertySymbols(value)) {
      if (Object.prototype.propertyIsEnumerable.call(value, symbol)) keys.push(symbol);
    }
    return keys;
  };

  const functionBase = (value, constructor, tag) => {
    const source = Function.prototype.toString.call(value);
    if (source.startsWith('class') && source.endsWith('}')) {
      const name = (Object.prototype.hasOwnProperty.call(value, 'name') && value.name) ||
                   '(anonymous)';
      let base = `class ${name}`;
      if (constructor !== 'Function' && constructor !== null) base += ` [${constructor}]`;
      const parent = Object.getPrototypeOf(value);
      if (parent !== null && parent.name) base += ` extends ${parent.name}`;
      return `[${base}]`;
    }
    const type = ['AsyncFunction', 'GeneratorFunction', 'AsyncGeneratorFunction']
      .includes(tagOf(value)) ? tagOf(value) : 'Function';
    let base = `[${type}`;
    if (constructor === null) base += ' (null prototype)';
    base += value.name === '' ? ' (anonymous)' : `: ${value.name}`;
    base += ']';
    if (constructor !== type && constructor !== null) base += ` ${constructor}`;
    if (tag !== '' && constructor !== tag) base += ` [${tag}]`;
    return base;
  };

  // The engine's stacks name frames its own way; the bridge writes them as
  // "Name: message" and one "    at frame" line each.
  const errorBase = (ctx, error, keys) => {
    let stack = native.describeError(error);
    for (const name of ['name', 'message', 'stack']) {
      const at = keys.indexOf(name);
      if (at !== -1 && typeof error[name] === 'string' && stack.includes(error[name])) {
        keys.splice(at, 1);
      }
    }
    if ('cause' in error && !keys.includes('cause')) keys.push('cause');
    if (Array.isArray(error.errors) && !keys.includes('errors')) keys.push('errors');
    if (!stack.includes('\n    at')) stack = `[${stack}]`;
    return ctx.indentation === 0 ? stack : stack.replaceAll('\n', `\n${' '.repeat(ctx.indentation)}`);
  };

  const boxedBase = (value, constructor, keys) => {
    const kinds = [[Number, 'Number'], [String, 'String'], [Boolean, 'Boolean'],
                   [Symbol, 'Symbol'], [BigInt, 'BigInt']];
    for (const [type, name] of kinds) {
      let inner;
      try {
        inner = type.prototype.valueOf.call(value);
      } catch {
        continue;
      }
      if (name === 'String') keys.splice(0, value.length);
      let base = `[${name}`;
      if (name !== constructor) base += constructor === null ? ' (null prototype)' : ` (${constructor})`;
      return `${base}: ${formatPrimitive({ ...defaults, indentation: 0, breakLength: Infinity }, inner)}]`;
    }
    return undefined;
  };

  const remainingText = (remaining) => `... ${remaining} more item${remaining > 1 ? 's' : ''}`;

  const formatProperty = (ctx, value, depth, key, inArray) => {
    const descriptor = Object.getOwnPropertyDescriptor(value, key) ??
                       { value: value[key], enumerable: true };
    let text;
    if (descriptor.value !== undefined) {
      ctx.indentation += 2;
      text = formatValue(ctx, descriptor.value, depth);
      ctx.indentation -= 2;
    } else if (descriptor.get !== undefined) {
      text = descriptor.set !== undefined ? '[Getter/Setter]' : '[Getter]';
    } else if (descriptor.set !== undefined) {
      text = '[Setter]';
    } else {
      text = 'undefined';
    }
    if (inArray) return text;
    let name;
    if (typeof key === 'symbol') name = `[${key.toString()}]`;
    else if (key === '__proto__') name = "['__proto__']";
    else if (descriptor.enumerable === false) name = `[${key}]`;
    else if (plainKey.test(key)) name = key;
    else name = quoted(key);
    return `${name}: ${text}`;
  };

  const formatArray = (ctx, value, depth) => {
    const length = Math.min(ctx.maxArrayLength, value.length);
    const output = [];
    for (let i = 0; i < length; i++) {
      if (!Object.prototype.hasOwnProperty.call(value, i)) {
        // A run of holes prints as one entry.
        let end = i;
        while (end < value.length && !Object.prototype.hasOwnProperty.call(value, end)) end++;
        const holes = end - i;
        output.push(`<${holes} empty item${holes > 1 ? 's' : ''}>`);
        i = end - 1;
        continue;
      }
      output.push(formatProperty(ctx, value, depth, i, true));
    }
    if (value.length > length) output.push(remainingText(value.length - length));
    return output;
  };
  const formatTypedArray = (ctx, value) => {
    const length = Math.min(ctx.maxArrayLength, value.length);
    const output = [];
    for (let i = 0; i < length; i++) {
      output.push(typeof value[i] === 'bigint' ? `${value[i]}n` : formatNumber(value[i]));
    }
    if (value.length > length) output.push(remainingText(value.length - length));
    return output;
  };
  const formatArrayBuffer = (ctx, value) => {
    const bytes = new Uint8Array(value);
    const shown = Math.min(ctx.maxArrayLength, bytes.length);
    let hex = [...bytes.subarray(0, shown)].map((byte) => byte.toString(16).padStart(2, '0')).join(' ');
    const remaining = bytes.length - shown;
    if (remaining > 0) hex += ` ... ${remaining} more byte${remaining > 1 ? 's' : ''}`;
    return [`[Uint8Contents]: <${hex}>`];
  };
  const formatEntries = (ctx, entries, size, depth, asPair) => {
    const output = [];
    const shown = Math.min(ctx.maxArrayLength, size);
    ctx.indentation += 2;
    for (const entry of entries) {
      if (output.length >= shown) break;
      output.push(asPair ? `${formatValue(ctx, entry[0], depth)} => ${formatValue(ctx, entry[1], depth)}`
                         : formatValue(ctx, entry, depth));
    }
    ctx.indentation -= 2;
    if (size > shown) output.push(remainingText(size - shown));
    return output;
  };

  // Short entries of long arrays go into aligned columns.
  const groupArrayElements = (ctx, output, value) => {
    let totalLength = 0;
    let maxLength = 0;
    let outputLength = output.length;
    if (value !== undefined && ctx.maxArrayLength < value.length) outputLength--;
    const separatorSpace = 2;
    const dataLength = [];
    for (let i = 0; i < outputLength; i++) {
      const length = output[i].length;
      dataLength[i] = length;
      totalLength += length + separatorSpace;
      if (maxLength < length) maxLength = length;
    }
    const actualMax = maxLength + separatorSpace;
    if (actualMax * 3 + ctx.indentation < ctx.breakLength &&
        (totalLength / actualMax > 5 || maxLength <= 6)) {
      const averageBias = Math.sqrt(actualMax - totalLength / output.length);
      const biasedMax = Math.max(actualMax - 3 - averageBias, 1);
      const columns = Math.min(
        Math.round(Math.sqrt(2.5 * biasedMax * outputLength) / biasedMax),
        Math.floor((ctx.breakLength - ctx.indentation) / actualMax),
        ctx.compact * 4,
        15);
      if (columns <= 1) return output;
      const maxLineLength = [];
      for (let i = 0; i < columns; i++) {
        let lineMaxLength = 0;
        for (let j = i; j < output.length; j += columns) {
          if (dataLength[j] > lineMaxLength) lineMaxLength = dataLength[j];
        }
        maxLineLength.push(lineMaxLength + separatorSpace);
      }
      let alignRight = true;
      if (value !== undefined) {
        for (let i = 0; i < output.length; i++) {
          if (typeof value[i] !== 'number' && typeof value[i] !== 'bigint') {
            alignRight = false;
            break;
          }
        }
      }
      const grouped = [];
      for (let i = 0; i < outputLength; i += columns) {
        const max = Math.min(i + columns, outputLength);
        let line = '';
        let j = i;
        for (; j < max - 1; j++) {
          const cell = `${output[j]}, `;
          line += alignRight ? cell.padStart(maxLineLength[j - i]) : cell.padEnd(maxLineLength[j - i]);
        }
        line += alignRight ? output[j].padStart(maxLineLength[j - i] - separatorSpace) : output[j];
        grouped.push(line);
      }
      if (outputLength < output.length) grouped.push(output[outputLength]);
      return grouped;
    }
    return output;
  };

  const fitsOnOneLine = (ctx, output, start, base) => {
    let totalLength = output.length + start;
    if (totalLength + output.length > ctx.breakLength) return false;
    for (const entry of output) {
      totalLength += entry.length;
      if (totalLength > ctx.breakLength) return false;
    }
    return base === '' || !base.includes('\n');
  };
  const reduceToSingleString = (ctx, output, base, braces, isArrayLike, depth, value) => {
    const entries = output.length;
    if (isArrayLike && entries > 6) output = groupArrayElements(ctx, output, value);
    if (ctx.currentDepth - depth < ctx.compact && entries === output.length) {
      const start = output.length + ctx.indentation + braces[0].length + base.length + 10;
      if (fitsOnOneLine(ctx, output, start, base)) {
        const joined = output.join(', ');
        if (!joined.includes('\n')) return `${base ? `${base} ` : ''}${braces[0]} ${joined} ${braces[1]}`;
      }
    }
    const indentation = `\n${' '.repeat(ctx.indentation)}`;
    return `${base ? `${base} ` : ''}${braces[0]}${indentation}  ` +
           `${output.join(`,${indentation}  `)}${indentation}${braces[1]}`;
  };

  const formatValue = (ctx, value, depth) => {
    if (value === null) return 'null';
    if (typeof value !== 'object' && typeof value !== 'function') return formatPrimitive(ctx, value);
    if (ctx.customInspect) {
      // Node's custom inspect hook, by its registered symbol.
      const custom = value[Symbol.for('nodejs.util.inspect.custom')];
      if (typeof custom === 'function' &&
          !(value.constructor && value.constructor.prototype === value)) {
        const answer = custom.call(value, ctx.depth - depth, { ...ctx }, inspect);
        if (answer !== value) {
          return typeof answer === 'string'
            ? answer.replaceAll('\n', `\n${' '.repeat(ctx.indentation)}`)
            : formatValue(ctx, answer, depth);
        }
      }
    }
    if (ctx.seen.includes(value)) {
      if (!ctx.circular.has(value)) ctx.circular.set(value, ctx.circular.size + 1);
      return `[Circular *${ctx.circular.get(value)}]`;
    }
    return formatRaw(ctx, value, depth);
  };

  const formatRaw = (ctx, value, depth) => {
    const constructor = constructorName(value);
    let tag = value[Symbol.toStringTag];
    if (typeof tag !== 'string' ||
        (tag !== '' && Object.prototype.propertyIsEnumerable.call(value, Symbol.toStringTag))) {
      tag = '';
    }
    let keys;
    let base = '';
    let braces = ['{', '}'];
    let formatter = () => [];
    let isArrayLike = false;
    const kind = tagOf(value);
    if (Array.isArray(value)) {
      const prefix = constructor !== 'Array' || tag !== ''
        ? prefixOf(constructor, tag, 'Array', `(${value.length})`) : '';
      keys = ownKeys(value, true);
      braces = [`${prefix}[`, ']'];
      if (value.length === 0 && keys.length === 0) return `${braces[0]}]`;
      isArrayLike = true;
      formatter = formatArray;
    } else if (kind === 'Set' || kind === 'Map') {
      const prefix = prefixOf(constructor, tag, kind, `(${value.size})`);
      keys = ownKeys(value);
      if (value.size === 0 && keys.length === 0) return `${prefix}{}`;
      braces = [`${prefix}{`, '}'];
      const entries = kind === 'Map' ? Map.prototype.entries.call(value)
                                     : Set.prototype.values.call(value);
      formatter = (ctx, value, depth) => formatEntries(ctx, entries, value.size, depth, kind === 'Map');
    } else if (ArrayBuffer.isView(value) && kind !== 'DataView') {
      keys = ownKeys(value, true);
      const prefix = prefixOf(constructor, tag, kind, `(${value.length})`);
      braces = [`${prefix}[`, ']'];
      if (value.length === 0 && keys.length === 0) return `${braces[0]}]`;
      isArrayLike = true;
      formatter = formatTypedArray;
    } else {
      keys = ownKeys(value);
      if (typeof value === 'function') {
        base = functionBase(value, constructor, tag);
        if (keys.length === 0) return base;
      } else if (kind === 'RegExp') {
        base = RegExp.prototype.toString.call(value);
        const prefix = prefixOf(constructor, tag, 'RegExp');
        if (prefix !== 'RegExp ') base = `${prefix}${base}`;
        if (keys.length === 0 || depth > ctx.depth) return base;
      } else if (kind === 'Date') {
        base = Number.isNaN(Date.prototype.getTime.call(value))
          ? Date.prototype.toString.call(value) : Date.prototype.toISOString.call(value);
        const prefix = prefixOf(constructor, tag, 'Date');
        if (prefix !== 'Date ') base = `${prefix}${base}`;
        if (keys.length === 0) return base;
      } else if (isError(value)) {
        base = errorBase(ctx, value, keys);
        if (keys.length === 0) return base;
      } else if (kind === 'ArrayBuffer' || kind === 'SharedArrayBuffer') {
        braces[0] = `${prefixOf(constructor, tag, kind)}{`;
        keys.unshift('byteLength');
        formatter = formatArrayBuffer;
      } else if (['Number', 'String', 'Boolean', 'Symbol', 'BigInt'].includes(kind) &&
                 boxedBase(value, constructor, keys) !== undefined) {
        base = boxedBase(value, constructor, keys);
        if (keys.length === 0) return base;
      } else if (kind === 'WeakMap' || kind === 'WeakSet' || kind === 'Promise') {
        braces[0] = `${prefixOf(constructor, tag, kind)}{`;
        // The engine offers no look inside these.
        formatter = () => [kind === 'Promise' ? '<unknown>' : '<items unknown>'];
      } else if (constructor === 'Object') {
        if (kind === 'Arguments') braces[0] = '[Arguments] {';
        else if (tag !== '') braces[0] = `${prefixOf(constructor, tag, 'Object')}{`;
        if (keys.length === 0) return `${braces[0]}}`;
      } else {
        const prefix = prefixOf(constructor, tag, 'Object');
        if (keys.length === 0) return `${prefix}{}`;
        braces[0] = `${prefix}{`;
      }
    }

    if (depth > ctx.depth) {
      const name = prefixOf(constructor, tag, 'Object').slice(0, -1);
      return constructor !== null ? `[${name}]` : name;
    }
    depth += 1;
    ctx.seen.push(value);
    ctx.currentDepth = depth;
    const output = formatter(ctx, value, depth);
    for (const key of keys) output.push(formatProperty(ctx, value, depth, key, false));
    const reference = ctx.circular.get(value);
    if (reference !== undefined) base = base === '' ? `<ref *${reference}>` : `<ref *${reference}> ${base}`;
    ctx.seen.pop();
    return reduceToSingleString(ctx, output, base, braces, isArrayLike, depth, value);
  };

  const inspect = (value, options) => {
    const ctx = { ...defaults, ...options, indentation: 0, seen: [], circular: new Map(),
                  currentDepth: 0 };
    if (ctx.depth === null) ctx.depth = Infinity;
    return formatValue(ctx, value, 0);
  };

  // %s inspects objects whose toString is the language's own; an object
  // with a toString of its own is printed with it.
  const isBuiltIn = (constructor) =>
    typeof constructor === 'function' && /^[A-Z]/.test(constructor.name) &&
    globalThis[constructor.name] === constructor;
  const hasBuiltInToString = (value) => {
    if (Object.prototype.hasOwnProperty.call(value, 'toString')) return false;
    let owner = value;
    do {
      owner = Object.getPrototypeOf(owner);
    } while (owner !== null && !Object.prototype.hasOwnProperty.call(owner, 'toString'));
    if (owner === null) return true;
    const descriptor = Object.getOwnPropertyDescriptor(owner, 'constructor');
    return descriptor !== undefined && isBuiltIn(descriptor.value);
  };
  const stringify = (value) => {
    try {
      return JSON.stringify(value);
    } catch (error) {
      if (error instanceof TypeError && /cyclic|circular/i.test(error.message)) return '[Circular]';
      throw error;
    }
  };
  const numberText = (value) => (typeof value === 'bigint' ? `${value}n` : formatNumber(value));

  // util.format: printf-like substitution in a first string, the rest
  // inspected and joined by spaces.
  const format = (...values) => {
    const first = values[0];
    let used = 0;
    let text = '';
    let separator = '';
    if (typeof first === 'string') {
      if (values.length === 1) return first;
      let last = 0;
      for (let i = 0; i < first.length - 1; i++) {
        if (first[i] !== '%') continue;
        const letter = first[++i];
        let replacement;
        if (used + 1 !== values.length) {
          switch (letter) {
            case 's': {
              const value = values[++used];
              if (typeof value === 'number' || typeof value === 'bigint') replacement = numberText(value);
              else if (typeof value !== 'object' || value === null || !hasBuiltInToString(value)) {
                replacement = String(value);
              } else replacement = inspect(value, { depth: 0 });
              break;
            }
            case 'j': replacement = stringify(values[++used]); break;
            case 'd': {
              const value = values[++used];
              replacement = typeof value === 'symbol' ? 'NaN'
                : typeof value === 'bigint' ? `${value}n` : formatNumber(Number(value));
              break;
            }
            case 'i': {
              const value = values[++used];
              replacement = typeof value === 'symbol' ? 'NaN'
                : typeof value === 'bigint' ? `${value}n` : formatNumber(Number.parseInt(value));
              break;
            }
            case 'f': {
              const value = values[++used];
              replacement = typeof value === 'symbol' ? 'NaN' : formatNumber(Number.parseFloat(value));
              break;
            }
            case 'O': replacement = inspect(values[++used]); break;
            case 'o': replacement = inspect(values[++used], { depth: 4 }); break;
            case 'c': used++; replacement = ''; break;
            case '%':
              text += first.slice(last, i);
              last = i + 1;
              continue;
            default:
              continue;
          }
          if (last !== i - 1) text += first.slice(last, i - 1);
          text += replacement;
          last = i + 1;
        } else if (letter === '%') {
          text += first.slice(last, i);
          last = i + 1;
        }
      }
      if (last !== 0) {
        used++;
        separator = ' ';
        if (last < first.length) text += first.slice(last);
      }
    }
    while (used < values.length) {
      const value = values[used];
      text += separator + (typeof value === 'string' ? value : inspect(value));
      separator = ' ';
      used++;
    }
    return text;
  };

  return { inspect, format };
})
