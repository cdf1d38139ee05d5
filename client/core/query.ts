/** One query parameter; lists travel as one parameter per entry. */
export type QueryValue =
  string | number | boolean | readonly (string | number)[] | null | undefined;

/**
 * Serialises parameters in the form encoding of HTML forms (a blank becomes
 * "+", everything but letters, digits and * - . _ is percent-encoded as UTF-8),
 * in the given order. Absent values and the empty text are left out; a list
 * goes out as one "name[]" parameter per entry.
 */
export function formEncode(parameters: readonly (readonly [string, QueryValue])[]): string {
  const search = new URLSearchParams();
  for (const [name, value] of parameters) {
    if (value === undefined || value === null || value === '') continue;
    if (Array.isArray(value)) {
      for (const entry of value as readonly (string | number)[])
        search.append(`${name}[]`, String(entry));
    } else {
      search.append(name, String(value));
    }
  }
  return search.toString();
}
