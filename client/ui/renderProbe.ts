// Draw counts of chosen widgets, for page tests that check a navigation draws nothing
// it need not. Counting is off unless the page was given a counter object before start.

declare global {
  var __noraluxDrawCounts: Record<string, number> | undefined;
}

export function countDraw(widget: string): void {
  const counts = globalThis.__noraluxDrawCounts;
  if (counts) counts[widget] = (counts[widget] ?? 0) + 1;
}
