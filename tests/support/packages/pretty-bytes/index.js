// Sizes as people read them, in decimal units with three significant digits
// ("19 B", "1.5 kB"): what the registry's package prints for these sizes.
const UNITS = ["B", "kB", "MB", "GB", "TB"];

export default function prettyBytes(bytes) {
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1000 && unit < UNITS.length - 1) {
    value /= 1000;
    unit++;
  }
  return `${unit === 0 ? value : Number(value.toPrecision(3))} ${UNITS[unit]}`;
}
