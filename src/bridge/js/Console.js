// console as Node's: log, info, debug, dir and table write to standard
// output, warn, error, trace and assert to standard error, each call its
// text and a line break, indented by the open groups.
(function (native, global, inspection) {
  'use strict';

  const { inspect, format } = inspection;

  let groupIndent = '';
  const write = (stream, text) => {
    if (groupIndent !== '') text = groupIndent + text.replaceAll('\n', `\n${groupIndent}`);
    native.write(stream, `${text}\n`);
  };
  const warning = (message) => native.write('err', `Warning: ${message}\n`);

  const counts = new Map();
  const timers = new Map();
  const formatTime = (ms) => {
    let hours = 0;
    let minutes = 0;
    let seconds = 0;
    if (ms >= 1000) {
      if (ms >= 60000) {
        if (ms >= 3600000) {
          hours = Math.floor(ms / 3600000);
          ms %= 3600000;
        }
        minutes = Math.floor(ms / 60000);
        ms %= 60000;
      }
      seconds = ms / 1000;
    }
    if (hours !== 0 || minutes !== 0) {
      const [whole, fraction] = seconds.toFixed(3).split('.');
      const pad = (value) => `${value}`.padStart(2, '0');
      const lead = hours !== 0 ? `${hours}:${pad(minutes)}` : minutes;
      return `${lead}:${pad(whole)}.${fraction} (${hours !== 0 ? 'h:m' : ''}m:ss.mmm)`;
    }
    if (seconds !== 0) return `${seconds.toFixed(3)}s`;
    return `${Number(ms.toFixed(3))}ms`;
  };

  const logTime = (method, label, values) => {
    const started = timers.get(label);
    if (started === undefined) {
      warning(`No such label '${label}' for console.${method}()`);
      return false;
    }
    console.log('%s: %s', label, formatTime(native.now() - started), ...values);
    return true;
  };

  // Box-drawn table, left-aligned cells, as Node draws it.
  const drawTable = (head, columns) => {
    const rows = [];
    const widths = head.map((title) => title.length);
    const longest = Math.max(...columns.map((column) => column.length));
    head.forEach((title, i) => {
      for (let j = 0; j < longest; j++) {
        rows[j] ??= [];
        const cell = Object.prototype.hasOwnProperty.call(columns[i], j) ? columns[i][j] : '';
        rows[j][i] = cell;
        widths[i] = Math.max(widths[i], cell.length);
      }
    });
    const row = (cells) =>
      `│ ${cells.map((cell, i) => cell + ' '.repeat(widths[i] - cell.length)).join(' │ ')} │`;
    const rule = (left, middle, right) =>
      left + widths.map((width) => '─'.repeat(width + 2)).join(middle) + right;
    return [rule('┌', '┬', '┐'), row(head), rule('├', '┼', '┤'), ...rows.map(row),
            rule('└', '┴', '┘')].join('\n');
  };

  const console = {
    log(...values) { write('out', format(...values)); },
    warn(...values) { write('err', format(...values)); },
    dir(value, options) { write('out', inspect(value, { customInspect: false, ...options })); },
    time(label = 'default') {
      label = `${label}`;
      if (timers.has(label)) {
        warning(`Label '${label}' already exists for console.time()`);
        return;
      }
      timers.set(label, native.now());
    },
    timeEnd(label = 'default') {
      label = `${label}`;
      if (logTime('timeEnd', label, [])) timers.delete(label);
    },
    timeLog(label = 'default', ...values) {
      logTime('timeLog', `${label}`, values);
    },
    trace: function trace(...values) {
      const error = new Error(format(...values));
      error.name = 'Trace';
      // The first frame is this function.
      error.stack = error.stack.split('\n').slice(1).join('\n');
      write('err', native.describeError(error));
    },
    assert(expression, ...values) {
      if (expression) return;
      values[0] = `Assertion failed${values.length === 0 ? '' : `: ${values[0]}`}`;
      console.warn(...values);
    },
    count(label = 'default') {
      label = `${label}`;
      const count = (counts.get(label) ?? 0) + 1;
      counts.set(label, count);
      console.log(`${label}: ${count}`);
    },
    countReset(label = 'default') {
      label = `${label}`;
      if (!counts.has(label)) {
        warning(`Count for '${label}' does not exist`);
        return;
      }
      counts.delete(label);
    },
    group(...values) {
      if (values.length > 0) console.log(...values);
      groupIndent += '  ';
    },
    groupEnd() {
      groupIndent = groupIndent.slice(0, -2);
    },
    table(data, properties) {
      if (properties !== undefined && !Array.isArray(properties)) {
        throw new TypeError('The "properties" argument must be an instance of Array');
      }
      if (data === null || typeof data !== 'object') return console.log(data);
      const cell = (value) => {
        const flat = value !== null && typeof value === 'object' && !Array.isArray(value) &&
                     Object.keys(value).length > 2;
        return inspect(value, { depth: flat ? -1 : 0, maxArrayLength: 3, breakLength: Infinity });
      };
      const indices = (length) => Array.from({ length }, (_, i) => cell(i));
      const kind = Object.prototype.toString.call(data);
      if (kind === '[object Map]') {
        const keys = [];
        const values = [];
        for (const [key, value] of data) {
          keys.push(cell(key));
          values.push(cell(value));
        }
        return console.log(drawTable(['(iteration index)', 'Key', 'Values'],
                                     [indices(keys.length), keys, values]));
      }
      if (kind === '[object Set]') {
        const values = [...data].map(cell);
        return console.log(drawTable(['(iteration index)', 'Values'],
                                     [indices(values.length), values]));
      }
      const columns = new Map();
      const primitives = [];
      let hasPrimitives = false;
      const rows = Object.keys(data);
      rows.forEach((row, i) => {
        const item = data[row];
        const primitive = item === null || (typeof item !== 'function' && typeof item !== 'object');
        if (properties === undefined && primitive) {
          hasPrimitives = true;
          primitives[i] = cell(item);
          return;
        }
        for (const key of properties ?? Object.keys(item)) {
          if (!columns.has(key)) columns.set(key, []);
          columns.get(key)[i] = (primitive && properties) || !Object.prototype.hasOwnProperty.call(item, key)
            ? '' : cell(item[key]);
        }
      });
      const head = ['(index)', ...columns.keys()];
      const body = [rows, ...columns.values()];
      if (hasPrimitives) {
        head.push('Values');
        body.push(primitives);
      }
      return console.log(drawTable(head, body));
    },
  };
  console.info = console.log;
  console.debug = console.log;
  console.error = console.warn;
  console.dirxml = console.log;
  console.groupCollapsed = console.group;
  Object.defineProperty(global, 'console', { value: console, writable: true, configurable: true });
})
