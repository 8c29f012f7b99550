#!/usr/bin/env bash
# Installs npm itself from the npm registry, pinned and checked against its
# published integrity: Debian's npm package brings some 350 packages with it,
# which made a newcomer's first build wait minutes for a tool that needs one.
set -euo pipefail
version=10.8.2
integrity='sha512-x/AIjFIKRllrhcb48dqUNAAZl0ig9+qMuN91RpZo3Cb2+zuibfh+KISl6+kVVyktDz230JKc208UkQwwMqyB+w=='
prefix="/usr/local/lib/npm-$version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
curl -fsSL --retry 3 "https://registry.npmjs.org/npm/-/npm-$version.tgz" -o "$work/npm.tgz"
actual=$(node -e '
  const data = require("fs").readFileSync(process.argv[1]);
  console.log("sha512-" + require("crypto").createHash("sha512").update(data).digest("base64"));
' "$work/npm.tgz")
if [ "$actual" != "$integrity" ]; then
  echo "npm $version from the registry does not match its pinned integrity; not installed" >&2
  exit 1
fi
rm -rf "$prefix"
mkdir -p "$prefix"
tar -xzf "$work/npm.tgz" -C "$prefix" --strip-components=1 --no-same-owner
ln -sf "$prefix/bin/npm-cli.js" /usr/local/bin/npm
ln -sf "$prefix/bin/npx-cli.js" /usr/local/bin/npx
