// Typed arithmetic: the bundler strips the types.
export function add(a: number, b: number): number {
    return a + b;
}
