// A small workflow the demo lists.
export default function Hello() {
  return null;
}
