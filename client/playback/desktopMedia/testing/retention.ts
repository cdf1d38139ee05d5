// Which of the objects a test handed over are still reachable: a finalization
// registry hears of every one a full collection reclaimed. Reachability, not timing:
// an object anything still holds stays, one nothing holds is reclaimed. (Weak
// references would not do: the engine keeps the target of a new or read one alive
// until an internal checkpoint that a test cannot call.)
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

setFlagsFromString('--expose-gc');
const collect = runInNewContext('gc') as () => void;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

export class Watched {
  #count = 0;
  readonly #alive = new Map<number, number>();
  readonly #registry = new FinalizationRegistry<number>((id) => this.#alive.delete(id));

  watch(value: ArrayBuffer | ArrayBufferView): void {
    this.#count += 1;
    this.#alive.set(this.#count, value.byteLength);
    this.#registry.register(value, this.#count);
  }

  /** How many objects were watched. */
  get count(): number {
    return this.#count;
  }

  /** The watched objects still reachable and their bytes. */
  async alive(): Promise<{ count: number; bytes: number }> {
    // The registry hears of reclaimed objects in tasks of their own, after the collection.
    for (let round = 0; round < 5; round += 1) {
      await nextTask();
      collect();
    }
    await nextTask();
    const sizes = [...this.#alive.values()];
    return { count: sizes.length, bytes: sizes.reduce((total, bytes) => total + bytes, 0) };
  }
}
